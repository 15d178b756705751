// File: engine/handles_windows.h
//
// Implementation details of the Windows file layer, past host_files.h: the
// two ways of handling a file's handle that its files share. A handle is
// closed on every way out of the scope that opened it, so that no failure
// leaks one in a batch of hundreds of files; a read asks for no more than
// one call is sure to take, whatever the size of the buffer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include <windows.h>

namespace engine::host_files_internal {

// Owns a handle; closes it on every path out of a scope.
class HandleCloser {
 public:
  explicit HandleCloser(HANDLE handle) : handle_(handle) {}
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;
  ~HandleCloser() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  HANDLE Get() const { return handle_; }
  HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

 private:
  HANDLE handle_;
};

// ReadFile of at most 1 GiB at a time, the most one call is sure to take;
// at `offset` when one is given, else at the current position. False, with
// the last error set, when the system refuses the read; true with `count`
// 0 at the end of the file.
inline bool ReadChunk(HANDLE file, char* buffer, std::size_t capacity, const std::uint64_t* offset, DWORD& count) {
  const auto wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, std::size_t{1} << 30));
  OVERLAPPED at{};
  if (offset != nullptr) {
    at.Offset = static_cast<DWORD>(*offset);
    at.OffsetHigh = static_cast<DWORD>(*offset >> 32);
  }
  count = 0;
  if (::ReadFile(file, buffer, wanted, &count, offset != nullptr ? &at : nullptr)) return true;
  return ::GetLastError() == ERROR_HANDLE_EOF;
}

}  // namespace engine::host_files_internal
