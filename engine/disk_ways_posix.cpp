// What each mounted disk allows, learnt once and forgotten when the disk is
// gone, so that a batch tries each way once and a disk mounted later in the
// same place is found out afresh.
//
// The device number alone does not tell disks apart over a process's life:
// the kernel gives a freed number to the next disk mounted (FUSE's and
// tmpfs's anonymous numbers, a stick's block device), so a FAT stick swapped
// in can take the number of a disk that linked. From Linux 6.8 on each mount
// has an id that is never given again until the machine restarts, and it
// tells them apart. Older kernels give ids that are used again too, and
// there the file system's type tells disks of different kinds apart; one of
// the same kind (two FUSE disks) is caught at its first refusal of a way
// known to work, which forgets the facts and finds them out again
// (new_file_posix.cpp).
#include "engine/disk_ways_posix.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x00004000U  // Linux 6.8; newer than some systems' headers
#endif

namespace engine::host_files_internal {
namespace {

std::mutex knowledgeLock;
std::vector<std::pair<Disk, unsigned>> knowledge;

}  // namespace

Disk DiskOf(int folder, dev_t device) {
  Disk disk;
  disk.device = device;
  // Nothing to bring up to date: a mount's id is the kernel's own.
  struct statx info {};
  if (::statx(folder, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID_UNIQUE | STATX_MNT_ID, &info) == 0) {
    if ((info.stx_mask & STATX_MNT_ID_UNIQUE) != 0) {
      disk.mount = info.stx_mnt_id;
      return disk;
    }
    if ((info.stx_mask & STATX_MNT_ID) != 0) disk.mount = info.stx_mnt_id;
  }
  struct statfs system {};
  if (::fstatfs(folder, &system) == 0) disk.type = static_cast<unsigned long>(system.f_type);
  return disk;
}

bool Known(const Disk& disk, unsigned fact) {
  const std::lock_guard<std::mutex> hold(knowledgeLock);
  for (const auto& [known, facts] : knowledge)
    if (known == disk) return (facts & fact) != 0;
  return false;
}

void Learn(const Disk& disk, unsigned fact) {
  const std::lock_guard<std::mutex> hold(knowledgeLock);
  for (auto& [known, facts] : knowledge) {
    if (known == disk) {
      facts |= fact;
      return;
    }
  }
  knowledge.emplace_back(disk, fact);
}

void Forget(const Disk& disk) {
  const std::lock_guard<std::mutex> hold(knowledgeLock);
  std::erase_if(knowledge, [&](const auto& entry) { return entry.first == disk; });
}

bool NotSupported(int error) { return error == EPERM || error == ENOSYS || error == EMLINK || error == EOPNOTSUPP; }

bool RenameNotSupported(int error) { return error == EINVAL || NotSupported(error); }

}  // namespace engine::host_files_internal
