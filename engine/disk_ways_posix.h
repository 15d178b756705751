// File: engine/disk_ways_posix.h
//
// Implementation details of the POSIX file layer, past host_files.h: what
// each mounted disk allows and refuses of the ways a new file gets its name
// (a file without a name, a second name for a draft, a rename that never
// replaces), learnt once for the rest of the process, so that a batch tries
// each way once, not once per file.
#pragma once

#include <cstdint>

#include <sys/types.h>

namespace engine::host_files_internal {

// The facts learnt of a disk, one bit each.
enum Knowledge : unsigned {
  NoNamelessFile = 1,  // no O_TMPFILE, or no linking such a file where /proc is missing
  NoLink = 2,          // no second name for a file (FAT, exFAT)
  LinkWorks = 4,
  NoRenameNoReplace = 8,
  RenameNoReplaceWorks = 16,
};

// A mounted disk, as far as the kernel tells it apart from the one mounted
// in its place before or after.
struct Disk {
  dev_t device = 0;
  std::uint64_t mount = 0;  // the mount's id, 0 where the kernel gives none
  unsigned long type = 0;   // the file system's type, 0 where the mount's id is never reused
  bool operator==(const Disk&) const = default;
};

// The disk that holds the open folder, on the device `device`.
Disk DiskOf(int folder, dev_t device);

// Whether `fact` was learnt of the disk.
bool Known(const Disk& disk, unsigned fact);
// Learns `fact` of the disk.
void Learn(const Disk& disk, unsigned fact);
// Forgets every fact of the disk: another disk has taken its place unseen.
void Forget(const Disk& disk);

// Whether an error says that the disk cannot do the call at all, rather than
// that this file or name cannot.
bool NotSupported(int error);

// The same for renaming without replacing, which a disk without it refuses
// as a flag it does not know.
bool RenameNotSupported(int error);

}  // namespace engine::host_files_internal
