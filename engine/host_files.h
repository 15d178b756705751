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
#include <string>
#include <string_view>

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

// Creates a new file holding exactly `bytes`, published whole or not at all:
// the bytes go to a file without a name (or, where the file system cannot
// make one, under a hidden name beside the path: "." + the file's name + "."
// + six random letters + ".tmp"), are flushed to the disk, and only then is
// the file given its name, by a call that fails when the name is taken. So
// after a crash or a kill at any point, the path holds nothing or the whole
// text. Never replaces anything. Throws EFileExistsError "Cannot create file
// <path>" when anything but a folder has the name by then (file, link, even
// a dangling one); EFCreateError with the same message when a folder has it
// or the file cannot be made; EWriteError "Stream write error" when the
// bytes cannot all be written and flushed (disk full, file-size limit). On
// every failure nothing of its own is left behind.
void WriteNewFile(const std::string& path, std::string_view bytes);

}  // namespace engine
