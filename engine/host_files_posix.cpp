#include "engine/host_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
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

NewFile NewFile::Create(const std::string& path) {
  const std::string hostPath = HostPath(path);
  Draft draft = OpenDraft(FolderOf(hostPath), hostPath);
  if (draft.fd < 0) throw EFCreateError("Cannot create file " + path);
  return NewFile(path, hostPath, draft.fd, draft.name);
}

NewFile::NewFile(std::string path, std::string hostPath, int fd, std::string draftName)
    : path_(std::move(path)), hostPath_(std::move(hostPath)), fd_(fd), draftName_(std::move(draftName)) {}

NewFile::NewFile(NewFile&& other) noexcept
    : path_(std::move(other.path_)),
      hostPath_(std::move(other.hostPath_)),
      fd_(std::exchange(other.fd_, -1)),
      draftName_(std::exchange(other.draftName_, {})) {}

NewFile::~NewFile() {
  if (!draftName_.empty()) ::unlink(draftName_.c_str());
  if (fd_ >= 0) ::close(fd_);
}

void NewFile::Write(std::string_view bytes) {
  if (!WriteAll(fd_, bytes)) throw EWriteError("Stream write error");
}

void NewFile::Flush() {
  if (::fsync(fd_) != 0) throw EWriteError("Stream write error");
}

void NewFile::Publish() {
  Draft draft{fd_, draftName_};
  const bool published = engine::Publish(draft, hostPath_);
  draftName_ = draft.name;
  if (!published) {
    const int error = errno;
    struct stat info {};
    if (error == EEXIST && !(::lstat(hostPath_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
      throw EFileExistsError("Cannot create file " + path_);
    throw EFCreateError("Cannot create file " + path_);
  }
  ::close(std::exchange(fd_, -1));
}

namespace {

// Whether syncfs() tells of a failure to write back: only from Linux 5.8 on;
// before, it returned 0 whatever happened, and a file it was to flush could
// be lost unreported.
bool SyncfsReportsFailures() {
  static const bool reports = [] {
    utsname name{};
    if (::uname(&name) != 0) return false;
    int major = 0;
    int minor = 0;
    if (std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return false;
    return major > 5 || (major == 5 && minor >= 8);
  }();
  return reports;
}

// File systems on which syncfs() is one journal commit for everything
// written, and so costs about what one fsync() does. On others (FUSE, a
// network share) it may flush nothing at all, or everything else too.
bool CommitsAsOne(int fd) {
  struct statfs info {};
  if (::fstatfs(fd, &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 share it
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<bool> FlushFileSystemsOf(std::span<NewFile* const> files) {
  std::vector<bool> flushed(files.size(), false);
  if (!SyncfsReportsFailures()) return flushed;
  std::vector<dev_t> devices(files.size(), 0);
  std::vector<bool> eligible(files.size(), false);
  for (std::size_t i = 0; i < files.size(); ++i) {
    struct stat info {};
    eligible[i] = ::fstat(files[i]->fd_, &info) == 0 && CommitsAsOne(files[i]->fd_);
    devices[i] = info.st_dev;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!eligible[i] || flushed[i]) continue;
    // Through the draft made first on that disk: syncfs() reports the
    // failures since its descriptor was opened, so those of every later one.
    if (::syncfs(files[i]->fd_) != 0) continue;
    for (std::size_t j = i; j < files.size(); ++j) {
      if (eligible[j] && devices[j] == devices[i]) flushed[j] = true;
    }
  }
  return flushed;
}

void FlushFolderOf(const std::string& path) {
  const int folderFd = ::open(FolderOf(HostPath(path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
}

void WriteNewFile(const std::string& path, std::string_view bytes) {
  NewFile file = NewFile::Create(path);
  file.Write(bytes);
  file.Flush();
  file.Publish();
  FlushFolderOf(path);
}

}  // namespace engine
