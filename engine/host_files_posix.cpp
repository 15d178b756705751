#include "engine/host_files.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/code_pages.h"
#include "engine/errors.h"

namespace engine {
namespace {

// The host's UTF-8 name for a Windows-1251 path.
std::string HostPath(const std::string& path) { return TargetToUtf8(path); }

// Closes a descriptor on every path out of a scope.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Opens a regular file for reading; returns -1 for anything else. O_NONBLOCK
// keeps the open of a FIFO from waiting for a writer; it changes nothing for
// a regular file.
int OpenRegularForReading(const std::string& path, struct stat& info) {
  const int fd = ::open(HostPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// read() that retries when a signal interrupts it; -1 on failure.
ssize_t ReadRetrying(int fd, char* buffer, std::size_t capacity) {
  ssize_t count;
  do {
    count = ::read(fd, buffer, capacity);
  } while (count < 0 && errno == EINTR);
  return count;
}

}  // namespace

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(HostPath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<InputFile> InputFile::Open(const std::string& path) {
  struct stat info {};
  const int fd = OpenRegularForReading(path, info);
  if (fd < 0) return std::nullopt;
  return InputFile(fd, static_cast<std::uint64_t>(info.st_size));
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::ReadSomeAt(char* buffer, std::size_t capacity, std::uint64_t offset) {
  ssize_t count;
  do {
    count = ::pread(fd_, buffer, capacity, static_cast<off_t>(offset));
  } while (count < 0 && errno == EINTR);
  if (count < 0) throw EInOutError(std::string("I/O error: ") + std::strerror(errno));
  return static_cast<std::size_t>(count);
}

std::string ReadWholeFile(const std::string& path) {
  struct stat info {};
  const int fd = OpenRegularForReading(path, info);
  if (fd < 0) throw EFOpenError("Cannot open file " + path);
  FdCloser closer(fd);

  // The size is only a hint: the file may grow or shrink while it is read,
  // and what counts is what the reads return up to the end of the file. Room
  // for two bytes past the size lets the read that finds the end do so, and a
  // line list add its final CR LF, without a second buffer.
  std::string bytes(static_cast<std::size_t>(info.st_size) + 2, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() + 64 * 1024);
    const ssize_t count = ReadRetrying(fd, bytes.data() + filled, bytes.size() - filled);
    if (count < 0) throw EReadError("Stream read error");
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  bytes.resize(filled);
  return bytes;
}

void WriteNewFile(const std::string& path, std::string_view bytes) {
  const std::string hostPath = HostPath(path);
  // O_EXCL with O_CREAT refuses any existing name, a link included, so a file
  // that appeared after the caller's own check is never replaced.
  const int fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw EFCreateError("Cannot create file " + path);
  FdCloser closer(fd);

  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    written += static_cast<std::size_t>(count);
  }
  const bool closed = ::close(closer.Release()) == 0;
  if (written < bytes.size() || !closed) {
    // A partial file would stop the next run at its "already exists" check.
    ::unlink(hostPath.c_str());
    throw EWriteError("Stream write error");
  }
}

}  // namespace engine
