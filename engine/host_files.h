// File: engine/host_files.h
//
// The one place where the engine meets the host's file system. Every engine
// routine opens, reads, creates and tests files through it.
//
// Paths arrive as Windows-1251 byte strings, as the user typed them; this layer
// alone turns them into the host's names: UTF-8 on Linux
// (host_files_posix.cpp), UTF-16 on Windows (host_files_windows.cpp).
// Otherwise a path is used unchanged (not trimmed, not expanded; relative to
// the current directory), and every message quotes it exactly as it was passed.
//
// Only regular files are read. A folder, device, FIFO, pipe or socket counts as
// a file that cannot be opened, so that a path like /dev/zero or CON can never
// make a run read forever, and opening a FIFO never blocks. On Windows a name
// in the device namespace (CON, NUL, COM1, \\.\...) and a name with a stream
// part (a.txt:stream) count as no file at all, for reading and for writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// True when the path names a regular file, following links.
bool IsRegularFile(const std::string& path);

// A regular file open for reading; closed by the destructor.
class InputFile {
 public:
  // Opens the file, or returns nothing when it cannot be opened for reading
  // or is no regular file.
  static std::optional<InputFile> Open(const std::string& path);

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&&) = delete;
  ~InputFile();

  // The size in bytes when the file was opened.
  std::uint64_t Size() const noexcept { return size_; }

  // Reads up to `capacity` bytes at `offset` from the start; returns how many
  // were read, 0 only at the end of the file. Throws EInOutError when the
  // host refuses the read.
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

// A new file being written, not yet under its name. Never replaces anything.
class NewFile {
 public:
  // Starts a new file to be published at `path`. Throws EFCreateError
  // "Cannot create file <path>".
  static NewFile Create(const std::string& path);
  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&&) = delete;
  // Removes the file unless it was published.
  ~NewFile();

  // Throws EWriteError "Stream write error".
  void Write(std::string_view bytes);
  // The bytes reach the disk. Throws EWriteError. Drafts may be flushed on
  // several threads at once, one thread a draft.
  void Flush();
  // Gives the file its name. Throws EFileExistsError when anything but a
  // folder has it, EFCreateError otherwise.
  void Publish();

 private:
  friend std::vector<bool> FlushFileSystemsOf(std::span<NewFile* const> files);
  NewFile(std::string path, std::string hostPath, int fd, std::string draftName);
  std::string path_;
  std::string hostPath_;
  int fd_;
  std::string draftName_;
};

// Flushes at once, by one call each, the file systems that hold the files,
// where that is a single cheap commit (a local journaling file system);
// gives for each file whether it is now on the disk. The files it leaves
// must be flushed by themselves.
std::vector<bool> FlushFileSystemsOf(std::span<NewFile* const> files);

// Makes the names published in the folder of `path` durable.
void FlushFolderOf(const std::string& path);

// Creates, writes, flushes and publishes a new file, then flushes its folder.
void WriteNewFile(const std::string& path, std::string_view bytes);

}  // namespace engine
