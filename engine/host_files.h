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
#include <memory>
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

// The path as the host will take it. On Windows the spaces and dots that end
// its last name are dropped, as every Win32 call drops them ("book.txt. "
// opens book.txt), unless the path is verbatim (\\?\...); on other hosts it
// is the path itself. A name formed from a path the user typed is formed from
// this one, so that it names what the host will make.
std::string HostNameOf(const std::string& path);

// A new file being written, not yet under its name; it never replaces
// anything. Until it is published it lies in a draft beside the path, with
// no name or a short one of its own that does not grow with the path's, so
// that every name the folder takes can be published; where the disk lets
// it, the host removes the draft however the process ends (Windows:
// engine/host_files_windows.h). The destructor discards it unless it was
// published.
class NewFile {
 public:
  // Starts a new file that will be published at `path`. Throws
  // EFCreateError "Cannot create file <path>" when the folder takes no new
  // file (EFileExistsError where the file is made under its name at once
  // and the name is taken).
  static NewFile Create(const std::string& path);

  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&&) = delete;
  ~NewFile();

  // Appends the bytes. Throws EWriteError "Stream write error".
  void Write(std::string_view bytes);
  // Makes the bytes written so far reach the disk; may be called from
  // another thread than another NewFile's calls. Throws EWriteError.
  void Flush();
  // Gives the file its name, by a call that fails when the name is taken, as
  // a file that looks like any the user made (not hidden, not temporary).
  // Throws EFileExistsError "Cannot create file <path>" when anything but a
  // folder has the name by then, EFCreateError with the same message
  // otherwise, EWriteError where a disk that renames nothing makes the bytes
  // be copied under the name and the copy fails; the file is discarded then.
  void Publish();

  struct State;  // the host's own

 private:
  explicit NewFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Makes the names published in the folder of `path` durable: one flush of
// the folder, where the host has one. Failures are not reported.
void FlushFolderOf(const std::string& path);

// Creates a new file holding exactly `bytes`, published whole or not at all:
// NewFile's Create, Write, Flush and Publish, then FlushFolderOf. The bytes
// reach the disk before the file gets its name, by a call that fails when the
// name is taken, so after a crash or a kill at any point the path holds
// nothing or the whole text. Never replaces anything. Throws
// EFileExistsError "Cannot create file <path>" when anything but a folder
// has the name by then (file, link, even a dangling one); EFCreateError with
// the same message when a folder has it or the file cannot be made;
// EWriteError "Stream write error" when the bytes cannot all be written and
// flushed (disk full, file-size limit). On every failure nothing of its own
// is left behind.
void WriteNewFile(const std::string& path, std::string_view bytes);

}  // namespace engine
