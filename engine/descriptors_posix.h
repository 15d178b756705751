// File: engine/descriptors_posix.h
//
// Implementation details of the POSIX file layer, past host_files.h: the two
// ways of handling a descriptor that its files share. A descriptor is closed
// on every way out of the scope that opened it, so that no failure leaks one
// in a batch of hundreds of files; a read is retried when a signal cuts it
// short, for an interrupted read is no failure of the disk.
#pragma once

#include <cerrno>
#include <cstddef>

#include <unistd.h>

namespace engine::host_files_internal {

// Closes a descriptor on every path out of a scope.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_;
};

// read() that retries when a signal interrupts it; -1 on failure.
inline ssize_t ReadRetrying(int fd, char* buffer, std::size_t capacity) {
  ssize_t count;
  do {
    count = ::read(fd, buffer, capacity);
  } while (count < 0 && errno == EINTR);
  return count;
}

}  // namespace engine::host_files_internal
