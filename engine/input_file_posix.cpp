// How a file is read, and why one cannot be: only a regular file is opened,
// so that a device or a FIFO can never make a run read forever or wait for a
// writer, and every refusal carries what stands at the name or why nothing
// does. The whole file is read from first byte to last, however its size
// changes while it is read.
#include "engine/host_files.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/descriptors_posix.h"
#include "engine/errors.h"
#include "engine/host_names_posix.h"

namespace engine {
namespace {

using host_files_internal::FdCloser;
using host_files_internal::FolderOf;
using host_files_internal::HostPath;
using host_files_internal::ReadRetrying;

using Kind = FailureCause::Kind;

// What a file's status says stands at its name, when it is no regular file.
FailureCause CauseOfKind(mode_t mode) {
  if (S_ISREG(mode)) return {};
  return FailureCause::Found(S_ISDIR(mode) ? Kind::Folder : Kind::NotAFile);
}

// The cause of a call on `hostPath` that failed with `error`. ENOENT says
// only that something of the path is missing: what a link at the name leads
// to, or else the file itself when its folder is there.
FailureCause CauseOfFailure(const std::string& hostPath, int error) {
  if (error != ENOENT) return FailureCause::System(error);
  struct stat found {};
  if (::lstat(hostPath.c_str(), &found) == 0 && S_ISLNK(found.st_mode)) return FailureCause::Found(Kind::DanglingLink);
  if (::stat(FolderOf(hostPath).c_str(), &found) == 0 && S_ISDIR(found.st_mode))
    return FailureCause::Found(Kind::NoFile);
  return FailureCause::System(error);
}

// Opens a regular file for reading; returns -1 for anything else, with why
// in `whyNot`. O_NONBLOCK keeps the open of a FIFO from waiting for a writer;
// it changes nothing for a regular file.
int OpenRegularForReading(const std::string& path, struct stat& info, FailureCause& whyNot) {
  const std::string hostPath = HostPath(path);
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    whyNot = CauseOfFailure(hostPath, errno);
    return -1;
  }
  if (::fstat(fd, &info) != 0) {
    whyNot = FailureCause::System(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    whyNot = CauseOfKind(info.st_mode);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(HostPath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

FailureCause WhyNoFileAt(const std::string& path) {
  const std::string hostPath = HostPath(path);
  struct stat info {};
  if (::stat(hostPath.c_str(), &info) != 0) return CauseOfFailure(hostPath, errno);
  return CauseOfKind(info.st_mode);
}

std::optional<InputFile> InputFile::Open(const std::string& path, FailureCause* whyNot) {
  struct stat info {};
  FailureCause cause;
  const int fd = OpenRegularForReading(path, info, cause);
  if (fd < 0) {
    if (whyNot != nullptr) *whyNot = cause;
    return std::nullopt;
  }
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
  if (count < 0) {
    const int error = errno;
    throw EInOutError(std::string("I/O error: ") + std::strerror(error), FailureCause::System(error));
  }
  return static_cast<std::size_t>(count);
}

std::string ReadWholeFile(const std::string& path) {
  struct stat info {};
  FailureCause whyNot;
  const int fd = OpenRegularForReading(path, info, whyNot);
  if (fd < 0) throw EFOpenError("Cannot open file " + path, whyNot);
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
    if (count < 0) {
      const int error = errno;
      throw EReadError("Stream read error", FailureCause::System(error));
    }
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace engine
