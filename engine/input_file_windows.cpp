// How a file is read on Windows, and why one cannot be: only a file on a
// disk is opened, never a folder, console, pipe or other device, so that a
// path like CON can never make a run read forever; it is opened letting
// others read, write and delete it meanwhile, as a viewer would, and read
// from first byte to last however its size changes while it is read. Every
// refusal carries what stands at the name or why nothing does.
#include "engine/host_files.h"

#include <string>
#include <utility>

#include <windows.h>

#include "engine/errors.h"
#include "engine/handles_windows.h"
#include "engine/host_names_windows.h"

namespace engine {
namespace {

using host_files_internal::HandleCloser;
using host_files_internal::ReadChunk;
using host_files_internal::SystemPath;
using Kind = FailureCause::Kind;

// True when an open handle is a file on a disk, not a folder, console, pipe
// or other device.
bool IsRegularHandle(HANDLE handle, std::uint64_t* size) {
  if (::GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return false;
  if (size != nullptr) *size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return true;
}

// The cause of an open of `name` that failed with `error`: a folder refuses
// to be opened as a file with ERROR_ACCESS_DENIED, which would blame the
// user's rights.
FailureCause CauseOfOpenFailure(const std::wstring& name, DWORD error) {
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return FailureCause::Found(Kind::Folder);
  return FailureCause::System(error);
}

// What an open handle that is no regular file holds.
FailureCause CauseOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return FailureCause::Found(Kind::Folder);
  return FailureCause::Found(Kind::NotAFile);
}

// Opens a regular file for reading, letting others read, write and delete it
// meanwhile, as a viewer would; INVALID_HANDLE_VALUE for anything else, with
// why in `whyNot`.
HANDLE OpenRegularForReading(const std::string& path, std::uint64_t& size, FailureCause& whyNot) {
  const std::wstring name = SystemPath(path, &whyNot);
  if (name.empty()) return INVALID_HANDLE_VALUE;
  HandleCloser file(::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) {
    whyNot = CauseOfOpenFailure(name, ::GetLastError());
    return INVALID_HANDLE_VALUE;
  }
  if (!IsRegularHandle(file.Get(), &size)) {
    whyNot = CauseOfHandle(file.Get());
    return INVALID_HANDLE_VALUE;
  }
  return file.Release();
}

HANDLE ToHandle(int fd) { return LongToHandle(fd); }

}  // namespace

bool IsRegularFile(const std::string& path) {
  const std::wstring name = SystemPath(path);
  if (name.empty()) return false;
  // Attribute access alone: a file that another program holds open without
  // sharing is present all the same.
  HandleCloser file(::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.Get() != INVALID_HANDLE_VALUE && IsRegularHandle(file.Get(), nullptr);
}

FailureCause WhyNoFileAt(const std::string& path) {
  FailureCause cause;
  const std::wstring name = SystemPath(path, &cause);
  if (name.empty()) return cause;
  HandleCloser file(::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) return CauseOfOpenFailure(name, ::GetLastError());
  return IsRegularHandle(file.Get(), nullptr) ? FailureCause{} : CauseOfHandle(file.Get());
}

std::optional<InputFile> InputFile::Open(const std::string& path, FailureCause* whyNot) {
  std::uint64_t size = 0;
  FailureCause cause;
  const HANDLE file = OpenRegularForReading(path, size, cause);
  if (file == INVALID_HANDLE_VALUE) {
    if (whyNot != nullptr) *whyNot = cause;
    return std::nullopt;
  }
  return InputFile(HandleToLong(file), size);
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, HandleToLong(INVALID_HANDLE_VALUE))), size_(other.size_) {}

InputFile::~InputFile() {
  if (ToHandle(fd_) != INVALID_HANDLE_VALUE) ::CloseHandle(ToHandle(fd_));
}

std::size_t InputFile::ReadSomeAt(char* buffer, std::size_t capacity, std::uint64_t offset) {
  DWORD count = 0;
  if (!ReadChunk(ToHandle(fd_), buffer, capacity, &offset, count)) {
    const DWORD error = ::GetLastError();
    throw EInOutError("I/O error: Windows error " + std::to_string(error), FailureCause::System(error));
  }
  return count;
}

std::string ReadWholeFile(const std::string& path) {
  std::uint64_t size = 0;
  FailureCause whyNot;
  HandleCloser file(OpenRegularForReading(path, size, whyNot));
  if (file.Get() == INVALID_HANDLE_VALUE) throw EFOpenError("Cannot open file " + path, whyNot);

  // The size is only a hint, as on every host: what counts is what the reads
  // return up to the end of the file. Two bytes past it let the read that
  // finds the end do so, and a line list add its final CR LF in place.
  std::string bytes(static_cast<std::size_t>(size) + 2, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() + 64 * 1024);
    DWORD count = 0;
    if (!ReadChunk(file.Get(), bytes.data() + filled, bytes.size() - filled, nullptr, count)) {
      const DWORD error = ::GetLastError();
      throw EReadError("Stream read error", FailureCause::System(error));
    }
    if (count == 0) break;
    filled += count;
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace engine
