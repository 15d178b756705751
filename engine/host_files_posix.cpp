#include "engine/host_files.h"

#include <cerrno>
#include <cstring>
#include <random>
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

// The folder a path's last name lies in, as a path to open.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A file being written before it gets its name: without a name at all, or
// under a hidden one to be removed unless it is published.
struct Draft {
  int fd = -1;
  std::string name;  // empty for a file without a name
};

// Six random letters, enough that two runs never pick the same name twice.
std::string RandomLetters() {
  static std::mt19937_64 random(std::random_device{}() ^ static_cast<std::uint64_t>(::getpid()));
  std::string letters(6, 'a');
  for (char& letter : letters) letter = static_cast<char>('a' + random() % 26);
  return letters;
}

// A draft in `folder`, where the file system lets a file be made without a
// name (nothing is left of it after a crash), else under a hidden name
// beside the target. Its mode is that of any new file (0666 less the umask).
Draft OpenDraft(const std::string& folder, const std::string& target) {
  Draft draft;
  draft.fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (draft.fd >= 0) return draft;
  // Only a file system without it says so; a folder that is missing or not
  // writable fails the same either way.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return draft;
  // npos + 1 is 0: a bare name starts the path.
  const std::size_t nameStart = target.rfind('/') + 1;
  const std::string prefix = target.substr(0, nameStart) + "." + target.substr(nameStart) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    draft.name = prefix + RandomLetters() + ".tmp";
    draft.fd = ::open(draft.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (draft.fd >= 0 || errno != EEXIST) break;
  }
  if (draft.fd < 0) draft.name.clear();
  return draft;
}

// write() until every byte is written; false when the host refuses one.
bool WriteAll(int fd, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    written += static_cast<std::size_t>(count);
  }
  return true;
}

// Gives the draft its name with a call that fails, EEXIST, when the name is
// taken; rename() would replace what is there. A file without a name is
// linked through its entry under /proc, which needs no privilege; where
// /proc is not mounted, through the descriptor itself, which may.
bool Publish(Draft& draft, const std::string& target) {
  if (!draft.name.empty()) {
    if (::link(draft.name.c_str(), target.c_str()) != 0) return false;
    ::unlink(draft.name.c_str());
    draft.name.clear();
    return true;
  }
  const std::string entry = "/proc/self/fd/" + std::to_string(draft.fd);
  if (::linkat(AT_FDCWD, entry.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return false;
  return ::linkat(draft.fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH) == 0;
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

std::string HostNameOf(const std::string& path) { return path; }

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
  const std::string folder = FolderOf(hostPath);
  Draft draft = OpenDraft(folder, hostPath);
  if (draft.fd < 0) throw EFCreateError("Cannot create file " + path);
  FdCloser closer(draft.fd);
  // Removes the named draft on every way out but publication.
  struct DraftRemover {
    const std::string& name;
    ~DraftRemover() {
      if (!name.empty()) ::unlink(name.c_str());
    }
  } remover{draft.name};

  if (!WriteAll(draft.fd, bytes) || ::fsync(draft.fd) != 0) throw EWriteError("Stream write error");

  if (!Publish(draft, hostPath)) {
    const int error = errno;
    struct stat info {};
    if (error == EEXIST && !(::lstat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
      throw EFileExistsError("Cannot create file " + path);
    throw EFCreateError("Cannot create file " + path);
  }
  // The new name is on the disk too once its folder is.
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
}

}  // namespace engine
