// File: engine/host_files.h
//
// The one place where the engine meets the host's file system. Every engine
// routine opens, reads, creates and tests files through it.
//
// Paths arrive as Windows-1251 byte strings, as the user typed them; this layer
// alone turns them into the host's names: UTF-8 on Linux
// (host_names_posix.cpp), UTF-16 on Windows (host_names_windows.cpp).
// Otherwise a path is used unchanged (not trimmed, not expanded; relative to
// the current directory), and every message quotes it exactly as it was passed.
// Every failure carries its cause (FailureCause): the host's error code of the
// call that failed, or what was found in the way of a file.
//
// Only regular files are read. A folder, device, FIFO, pipe or socket counts as
// a file that cannot be opened, so that a path like /dev/zero or CON can never
// make a run read forever, and opening a FIFO never blocks. On Windows a name
// in the device namespace (CON, NUL, COM1, \\.\...) and a name with a stream
// part (a.txt:stream) count as no file at all, for reading and for writing.
//
// Each concern has its file per host, named for it (_posix.cpp, _windows.cpp):
// host_names (a path's name on the host), input_file (reading), new_file (a
// new file, written whole or not at all), disk_ways (what each disk allows
// of the ways to name one), ending_signals (POSIX: the drafts that SIGTERM
// and its kind take along) and batch_flush (making a batch's files durable
// without waiting for other programs' data).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/errors.h"

namespace engine {

// True when the path names a regular file, following links.
bool IsRegularFile(const std::string& path);

// Why no regular file is present at the path: what has its name instead (a
// folder, a device...), or why it could not be found (no such file in its
// folder, no such folder, no permission to look, a name too long...).
// Kind::None when a regular file is there after all.
FailureCause WhyNoFileAt(const std::string& path);

// A regular file open for reading; closed by the destructor.
class InputFile {
 public:
  // Opens the file, or returns nothing when it cannot be opened for reading
  // or is no regular file, and then puts why into `whyNot` where one is given.
  static std::optional<InputFile> Open(const std::string& path, FailureCause* whyNot = nullptr);

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&&) = delete;
  ~InputFile();

  // The size in bytes when the file was opened.
  std::uint64_t Size() const noexcept { return size_; }

  // Reads up to `capacity` bytes at `offset` from the start; returns how many
  // were read, 0 only at the end of the file. Throws EInOutError "I/O error:
  // <the host's words>" with the host's error as its cause when the host
  // refuses the read.
  std::size_t ReadSomeAt(char* buffer, std::size_t capacity, std::uint64_t offset);

 private:
  // A POSIX descriptor, or a Windows HANDLE, which the system keeps within 32
  // bits so that it can pass through an int (HandleToLong, LongToHandle).
  InputFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  std::uint64_t size_;
};

// Reads a whole regular file, first byte to last, exactly as it is.
// Throws EFOpenError "Cannot open file <path>" when it cannot be opened, and
// EReadError "Stream read error" when reading fails after the open.
std::string ReadWholeFile(const std::string& path);

// Where the path's last name starts: just past its last folder separator,
// '/' on POSIX, '/' or '\\' on Windows, where a name after a drive ("C:name")
// starts past the drive too; 0 for a bare name.
std::size_t LastNameStart(const std::string& path);

// The path as the host will take it. On Windows the spaces and dots that end
// its last name are dropped, as every Win32 call drops them ("book.txt. "
// opens book.txt), unless the path is verbatim (\\?\...); on other hosts it
// is the path itself. A name formed from a path the user typed is formed from
// this one, so that it names what the host will make.
std::string HostNameOf(const std::string& path);

// A new file being written, not yet under its name; it never replaces
// anything. Its bytes go first to a draft the disk never shows under the name,
// with no name or a short one of its own that does not grow with the path's,
// so that every name the folder takes can be published:
// - POSIX: a file without a name where the disk makes one (Linux's
//   O_TMPFILE), else a hidden file ".ulvar-" + six random letters + ".tmp" in
//   the same folder, which Publish links or renames to the name by a call that
//   fails when the name is taken. A disk that can do none of that (FAT and
//   exFAT through FUSE) gets the file written under its name from the start,
//   created only if the name is free: there a kill or a power loss mid-write
//   can leave a partial file. Which way a disk allows is found out before the
//   first byte is written, and remembered for that mounted disk for the rest
//   of the process: a disk mounted later in its place is found out afresh,
//   even at the same device number. Where the kernel cannot tell the two
//   apart (before Linux 6.8, two disks of one kind), the first refusal of a
//   way the old disk allowed finds the new one out, and the draft already
//   written is published the way it allows, copied under the name if need be.
//   Nothing of its own is left when the program is ended by SIGINT, SIGTERM,
//   SIGHUP or SIGQUIT while they have their default action (the drafts are
//   removed, then the signal takes its course), whichever of the program's
//   threads, its own or a library's, takes the signal; only SIGKILL can
//   leave a hidden draft.
// - Windows: "~ulvar-" + six random letters + ".tmp" beside the path, marked
//   for deletion while it is written so that the system removes it however
//   the process ends, and renamed through its handle (engine/host_files_windows.h).
// So a crash or a kill at any point leaves the name holding nothing or the
// whole text, and nothing of its own is left on any failure the program
// survives.
class NewFile {
 public:
  // Starts a new file that is to get the name `path`. Throws EFCreateError
  // "Cannot create file <path>" when no file can be made in its folder, and
  // its subclass EFileExistsError when the disk needs the name from the start
  // and anything but a folder has it.
  static NewFile Create(const std::string& path);

  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&&) = delete;
  // Discards the file, draft or partial output, unless it was published.
  ~NewFile();

  // Appends the bytes. Throws EWriteError "Stream write error" when they
  // cannot all be written (disk full, file-size limit).
  void Write(std::string_view bytes);
  // Makes the written bytes durable. May run on another thread than the
  // other NewFile's. Throws EWriteError "Stream write error".
  void Flush();
  // Gives the flushed file its name, as a file that looks like any the user
  // made (not hidden, not temporary). Throws EFileExistsError "Cannot create
  // file <path>" when anything but a folder has the name by then (file, link,
  // even a dangling one); EFCreateError with the same message when a folder
  // has it or the disk refuses; EWriteError where the bytes must be copied
  // under the name (on Windows a disk that renames nothing, on POSIX a disk
  // swapped unseen for one that names drafts in no way) and the copy fails.
  // After a failure the file is still discarded by the destructor.
  void Publish();

  struct State;  // the host's own

 private:
  friend std::vector<bool> FlushFileSystemsOf(std::span<NewFile* const> files);
  explicit NewFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Flushes at once, by one call each, the file systems that hold the files,
// where that is a single cheap commit (a local journaling file system on
// Linux) and little else waits to be written: no more than the files' own
// bytes, or a megabyte, for such a flush writes back every other program's
// data on that disk too. Gives for each file whether it is now on the disk.
// The files it leaves, all of them on other hosts, must be flushed by
// themselves; on Linux their writeback is started here, all at once, so that
// the disk takes them together and their flushes find their bytes on the
// way.
std::vector<bool> FlushFileSystemsOf(std::span<NewFile* const> files);

// Makes the names published at `paths` durable: one flush of each distinct
// folder they lie in, however many files were published there; to be called
// once the last of them has its name. Failures are ignored: the files
// themselves are already whole.
void FlushFoldersOf(std::span<const std::string> paths);
// The same for one path.
void FlushFolderOf(const std::string& path);

// FlushFoldersOf in two steps, for a batch whose files, once named, must not
// fail for want of memory: the folders are noted before the first name is
// given, which is all that needs memory, and flushed once the last is.
class FolderFlush {
 public:
  // Notes the folder that a name to be published at `path` will lie in, once
  // however many names it gets. Throws std::bad_alloc.
  void Add(const std::string& path);
  // One flush of each folder noted; needs no memory. Failures are ignored.
  void Flush() const noexcept;

 private:
#ifdef _WIN32
  std::vector<std::wstring> folders_;
#else
  std::vector<std::string> folders_;
#endif
};

// Removes every draft and every output not yet published that a signal
// would (see NewFile), now, for a program about to end without unwinding
// (out of memory, its last resort): as the signal handler does, it first
// stops every other thread from making or naming a file, and waits for those
// doing so. Safe in a signal handler and with no memory left: it allocates
// nothing. Not to be called while a file is being made or named on the
// calling thread. On Windows the system removes them as the process ends,
// and this does nothing.
void RemoveListedFiles() noexcept;

// Creates a new file holding exactly `bytes`, published whole or not at all
// where the disk allows (see NewFile): Create, Write, Flush, Publish,
// FlushFolderOf. Never replaces anything. Throws EFileExistsError "Cannot
// create file <path>" when anything but a folder has the name by then (file,
// link, even a dangling one); EFCreateError with the same message when a
// folder has it or the file cannot be made; EWriteError "Stream write error"
// when the bytes cannot all be written and flushed (disk full, file-size
// limit). On every failure nothing of its own is left behind.
void WriteNewFile(const std::string& path, std::string_view bytes);

}  // namespace engine
