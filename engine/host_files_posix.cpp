#include "engine/host_files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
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

// The folder a host path's last name lies in, as a path to open.
std::string FolderOf(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

using Kind = FailureCause::Kind;

// What a file's status says stands at its name, when it is no regular file.
FailureCause CauseOfKind(mode_t mode) {
  if (S_ISREG(mode)) return {};
  return FailureCause::Found(S_ISDIR(mode) ? Kind::Folder : Kind::NotAFile);
}

// The cause of a call on `hostPath` that failed with `error`. ENOENT says
// only that something of the path is missing: the file itself when its
// folder is there.
FailureCause CauseOfFailure(const std::string& hostPath, int error) {
  struct stat folder {};
  if (error == ENOENT && ::stat(FolderOf(hostPath).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode))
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

// Six random letters, enough that two runs never pick the same name twice.
std::string RandomLetters() {
  thread_local std::mt19937_64 random(std::random_device{}() ^ static_cast<std::uint64_t>(::getpid()));
  std::string letters(6, 'a');
  for (char& letter : letters) letter = static_cast<char>('a' + random() % 26);
  return letters;
}

// A draft's name: short, whatever the length of the output's, and hidden.
std::string DraftName() { return ".ulvar-" + RandomLetters() + ".tmp"; }

// write() until every byte is written; 0, or the host's error when it
// refuses one.
int WriteAll(int fd, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    // A write of nothing at all, which a regular file never gives, is the
    // disk's failure all the same.
    if (count < 0) return errno;
    if (count == 0) return EIO;
    written += static_cast<std::size_t>(count);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Files that a signal ending the program must take along: named drafts and
// outputs written under their own name. The handler can neither allocate nor
// lock, so they are listed in a fixed table, each as its folder's descriptor
// and its name in that folder, which stay valid however long the path is.

// A batch of ulvar-convert keeps up to 256 files alive at once (cli::
// BatchLimits), each with a probe of its disk's ways at most; any beyond the
// table's room are still removed on every other way out.
constexpr int ListedRoom = 512;

struct Listed {
  std::atomic<bool> taken{false};
  std::atomic<int> folder{-1};  // -1: nothing to remove
  char name[NAME_MAX + 1];
};
Listed listed[ListedRoom];

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t EndingSignalSet() {
  sigset_t set;
  ::sigemptyset(&set);
  for (const int signal : EndingSignals) ::sigaddset(&set, signal);
  return set;
}

// The table is changed, and a file to be listed is made, only inside a gate,
// with the ending signals blocked in the thread that enters. A process-wide
// signal is taken by any thread that does not block it, a library's or a
// window toolkit's as well, started whenever they like: so the handler,
// wherever it runs, closes the gate and waits for the threads inside to leave
// before it walks the table. It then never passes over a file made but not
// yet listed, nor reads a name being written, and nothing is made after its
// walk. A thread that comes to a closed gate waits there for the end.
std::atomic<int> insideGate{0};
std::atomic<bool> gateClosed{false};

// Long enough for any call made inside the gate on a slow disk; a thread
// stuck longer in a hung one cannot keep the program from ending.
constexpr int GateWaitMilliseconds = 5000;

class TableGate {
 public:
  TableGate() {
    if (depth_++ > 0) return;
    const sigset_t ending = EndingSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &ending, &previous_);
    insideGate.fetch_add(1);
    if (!gateClosed.load()) return;
    insideGate.fetch_sub(1);
    for (;;) ::pause();  // the handler's thread ends the process
  }
  TableGate(const TableGate&) = delete;
  TableGate& operator=(const TableGate&) = delete;
  ~TableGate() {
    if (--depth_ > 0) return;
    insideGate.fetch_sub(1);
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }

 private:
  static thread_local int depth_;  // gates nest within one thread
  sigset_t previous_{};
};
thread_local int TableGate::depth_ = 0;

void RemoveListedAndEnd(int signal) {
  RemoveListedFiles();
  // The default action, which this handler stood in for, ends the process as
  // soon as the handler returns: the signal stays blocked until then.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Takes over the signals that end a program by default, once, when the first
// file to remove appears. A signal the program ignores or handles itself is
// left as it is: ignoring it keeps the run going, and a program with its own
// handler ends its runs its own way.
void CatchEndingSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction removal {};
    removal.sa_handler = RemoveListedAndEnd;
    removal.sa_mask = EndingSignalSet();
    for (const int signal : EndingSignals) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) != 0) continue;
      if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL) ::sigaction(signal, &removal, nullptr);
    }
  });
}

// Lists a name for removal; -1 when the table is full.
int List(int folder, const std::string& name) {
  CatchEndingSignals();
  if (name.size() > NAME_MAX) return -1;
  const TableGate gate;
  for (int slot = 0; slot < ListedRoom; ++slot) {
    if (listed[slot].taken.exchange(true, std::memory_order_acquire)) continue;
    std::memcpy(listed[slot].name, name.c_str(), name.size() + 1);
    listed[slot].folder.store(folder, std::memory_order_release);
    return slot;
  }
  return -1;
}

void Unlist(int slot) {
  if (slot < 0) return;
  const TableGate gate;
  listed[slot].folder.store(-1, std::memory_order_release);
  listed[slot].taken.store(false, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// What each mounted disk allows and refuses, learnt once for the rest of the
// process: a batch tries each way once, not once per file.
//
// The device number alone does not tell disks apart over a process's life:
// the kernel gives a freed number to the next disk mounted (FUSE's and
// tmpfs's anonymous numbers, a stick's block device), so a FAT stick swapped
// in can take the number of a disk that linked. From Linux 6.8 on each mount
// has an id that is never given again until the machine restarts, and it
// tells them apart. Older kernels give ids that are used again too, and
// there the file system's type tells disks of different kinds apart; one of
// the same kind (two FUSE disks) is caught at its first refusal of a way
// known to work, which forgets the facts and finds them out again (Name).

enum Knowledge : unsigned {
  NoNamelessFile = 1,  // no O_TMPFILE, or no linking such a file where /proc is missing
  NoLink = 2,          // no second name for a file (FAT, exFAT)
  LinkWorks = 4,
  NoRenameNoReplace = 8,
  RenameNoReplaceWorks = 16,
};

#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x00004000U  // Linux 6.8; newer than some systems' headers
#endif

struct Disk {
  dev_t device = 0;
  std::uint64_t mount = 0;  // the mount's id, 0 where the kernel gives none
  unsigned long type = 0;   // the file system's type, 0 where the mount's id is never reused
  bool operator==(const Disk&) const = default;
};

// The disk that holds the open folder, on the device `device`.
Disk DiskOf(int folder, dev_t device) {
  Disk disk;
  disk.device = device;
  // Nothing to bring up to date: a mount's id is the kernel's own.
  struct statx info {};
  if (::statx(folder, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID_UNIQUE | STATX_MNT_ID, &info) == 0) {
    if ((info.stx_mask & STATX_MNT_ID_UNIQUE) != 0) {
      disk.mount = info.stx_mnt_id;
      return disk;
    }
    if ((info.stx_mask & STATX_MNT_ID) != 0) disk.mount = info.stx_mnt_id;
  }
  struct statfs system {};
  if (::fstatfs(folder, &system) == 0) disk.type = static_cast<unsigned long>(system.f_type);
  return disk;
}

std::mutex knowledgeLock;
std::vector<std::pair<Disk, unsigned>> knowledge;

bool Known(const Disk& disk, unsigned fact) {
  const std::lock_guard<std::mutex> hold(knowledgeLock);
  for (const auto& [known, facts] : knowledge)
    if (known == disk) return (facts & fact) != 0;
  return false;
}

void Learn(const Disk& disk, unsigned fact) {
  const std::lock_guard<std::mutex> hold(knowledgeLock);
  for (auto& [known, facts] : knowledge) {
    if (known == disk) {
      facts |= fact;
      return;
    }
  }
  knowledge.emplace_back(disk, fact);
}

void Forget(const Disk& disk) {
  const std::lock_guard<std::mutex> hold(knowledgeLock);
  std::erase_if(knowledge, [&](const auto& entry) { return entry.first == disk; });
}

// Whether an error says that the disk cannot do the call at all, rather than
// that this file or name cannot.
bool NotSupported(int error) { return error == EPERM || error == ENOSYS || error == EMLINK || error == EOPNOTSUPP; }

// The same for renaming without replacing, which a disk without it refuses
// as a flag it does not know.
bool RenameNotSupported(int error) { return error == EINVAL || NotSupported(error); }

// ---------------------------------------------------------------------------

// One file the bytes are written to: without a name, under a hidden draft
// name, or under the output's own name. Removed unless kept.
class Piece {
 public:
  Piece() = default;
  Piece(int folder, int fd, std::string name, int slot) : folder_(folder), fd_(fd), name_(std::move(name)), slot_(slot) {}
  Piece(Piece&& other) noexcept { *this = std::move(other); }
  Piece& operator=(Piece&& other) noexcept {
    Discard();
    folder_ = other.folder_;
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    other.name_.clear();
    slot_ = std::exchange(other.slot_, -1);
    return *this;
  }
  ~Piece() { Discard(); }

  int Fd() const { return fd_; }
  bool Nameless() const { return name_.empty(); }
  const std::string& Name() const { return name_; }

  // Takes a new name made for the same file, listed in `slot`; `name` gets
  // the old one. Swapped, not copied: it is done inside the gate, where
  // nothing may allocate or free.
  void Adopt(std::string& name, int slot) {
    Unlist(std::exchange(slot_, slot));
    name_.swap(name);
  }

  // Closes the file and forgets its name, which now belongs to the output.
  void Keep() {
    Unlist(slot_);
    slot_ = -1;
    name_.clear();
    Discard();
  }
  void Discard() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (name_.empty() && slot_ < 0) return;
    // No handler removes the name again once it may be someone else's.
    const TableGate gate;
    if (!name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
    name_.clear();
    Unlist(std::exchange(slot_, -1));
  }

 private:
  int folder_ = -1;
  int fd_ = -1;
  std::string name_;
  int slot_ = -1;
};

// Creates `name` in `folder` if the name is free, and lists it for removal,
// with no ending signal handled in between, on any thread; an invalid Piece,
// with errno, when the name cannot be made.
Piece CreateListed(int folder, const std::string& name) {
  CatchEndingSignals();
  // Copied before the gate, which a thread never holds while it allocates:
  // the handler's thread may have been stopped inside malloc.
  std::string owned = name;
  Piece piece;
  const TableGate gate;
  const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  const int error = errno;
  if (fd >= 0) {
    const int slot = List(folder, name);
    piece = Piece(folder, fd, std::move(owned), slot);
  }
  errno = error;
  return piece;
}

}  // namespace

// ---------------------------------------------------------------------------

struct NewFile::State {
  std::string path;  // as given, for the messages
  int folder = -1;   // the output's folder, as a path descriptor
  dev_t device = 0;
  Disk disk;
  std::string name;  // the output's name in the folder
  Piece piece;
  bool direct = false;  // the piece is the output itself

  ~State() {
    piece.Discard();  // while its folder is open; a published piece is closed already
    if (folder >= 0) ::close(folder);
  }

  bool Known(unsigned fact) const { return engine::Known(disk, fact); }
  void Learn(unsigned fact) const { engine::Learn(disk, fact); }

  [[noreturn]] void FailCreate(int error) const {
    struct stat info {};
    if (error != EEXIST) throw EFCreateError("Cannot create file " + path, FailureCause::System(error));
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
      throw EFCreateError("Cannot create file " + path, FailureCause::Found(Kind::Folder));
    throw EFileExistsError("Cannot create file " + path, FailureCause::System(EEXIST));
  }

  // True when `entry` in the folder is this very piece: a link or rename
  // whose reply was lost on a network disk fails with EEXIST although it was
  // made.
  bool Holds(const std::string& entry) const {
    struct stat named {}, own {};
    return ::fstatat(folder, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(piece.Fd(), &own) == 0 &&
           named.st_dev == own.st_dev && named.st_ino == own.st_ino;
  }

  // Settles, before a byte is written, the way the file will get its name,
  // trying first those that publish it whole: without a name, then under a
  // short hidden draft name; where the disk allows neither to get a new name
  // without replacing, the file is made under the output's name itself.
  void OpenPiece() {
    if (!Known(NoNamelessFile)) OpenNameless();
    if (piece.Fd() < 0 && !(Known(NoLink) && Known(NoRenameNoReplace))) OpenDraft();
    if (piece.Fd() >= 0 && !piece.Nameless() && !LearnHowToNameDraft()) piece.Discard();
    if (piece.Fd() < 0) OpenUnderItsName();
  }

  void OpenNameless() {
    const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
      // Only a disk without it says so; a folder that is missing or not
      // writable fails the same either way.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) FailCreate(errno);
      Learn(NoNamelessFile);
      return;
    }
    piece = Piece(folder, fd, "", -1);
    // Its entry under /proc lets anyone link it. Where /proc is missing,
    // only the descriptor can, which kernels before 6.10 allow only with a
    // privilege: tried at once, to a draft name, before anything is written.
    if (::access("/proc/self/fd", F_OK) == 0) return;
    std::string draft = DraftName();
    int error = 0;
    {
      const TableGate gate;
      const int slot = List(folder, draft);
      if (::linkat(fd, "", folder, draft.c_str(), AT_EMPTY_PATH) == 0) {
        piece.Adopt(draft, slot);
        return;
      }
      error = errno;
      Unlist(slot);
    }
    if (error != ENOENT && error != EPERM) FailCreate(error);
    Learn(NoNamelessFile);
    piece.Discard();
  }

  void OpenDraft() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      piece = CreateListed(folder, DraftName());
      if (piece.Fd() >= 0) return;
      if (errno != EEXIST) FailCreate(errno);
    }
    FailCreate(EEXIST);
  }

  // Finds out, once per disk, whether a draft can get a second name, or else
  // be renamed without replacing; false when neither works.
  bool LearnHowToNameDraft() {
    if (!Known(NoLink) && !Known(LinkWorks)) {
      const std::string probe = DraftName();
      bool linked = false;
      int error = 0;
      {
        const TableGate gate;
        const int slot = List(folder, probe);
        linked = ::linkat(folder, piece.Name().c_str(), folder, probe.c_str(), 0) == 0 ||
                 (errno == EEXIST && Holds(probe));
        error = errno;
        if (linked) ::unlinkat(folder, probe.c_str(), 0);
        Unlist(slot);
      }
      if (linked) Learn(LinkWorks);
      if (!linked && NotSupported(error)) Learn(NoLink);
    }
    if (Known(NoLink) && !Known(NoRenameNoReplace) && !Known(RenameNoReplaceWorks)) {
      std::string probe = DraftName();
      bool renamed = false;
      int error = 0;
      {
        const TableGate gate;
        const int slot = List(folder, probe);
        renamed = ::renameat2(folder, piece.Name().c_str(), folder, probe.c_str(), RENAME_NOREPLACE) == 0 ||
                  (errno == EEXIST && Holds(probe));
        error = errno;
        if (renamed) {
          piece.Adopt(probe, slot);
        } else {
          Unlist(slot);
        }
      }
      if (renamed) Learn(RenameNoReplaceWorks);
      if (!renamed && RenameNotSupported(error)) Learn(NoRenameNoReplace);
    }
    return !(Known(NoLink) && Known(NoRenameNoReplace));
  }

  void OpenUnderItsName() {
    piece = CreateListed(folder, name);
    if (piece.Fd() < 0) FailCreate(errno);
    direct = true;
  }

  // Gives the flushed piece the output's name by a call that fails when the
  // name is taken; rename() would replace what is there.
  void Name() {
    if (direct) {
      piece.Keep();
      return;
    }
    if (piece.Nameless()) {
      const std::string entry = "/proc/self/fd/" + std::to_string(piece.Fd());
      bool named = false;
      int error = 0;
      {
        const TableGate gate;
        named = ::linkat(AT_FDCWD, entry.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        error = errno;
      }
      if (!named && !(error == EEXIST && Holds(name))) FailCreate(error);
      piece.Discard();
      return;
    }
    const bool renaming = Known(NoLink);
    int error = NameDraft(renaming);
    if (renaming ? RenameNotSupported(error) : NotSupported(error)) {
      // A way this disk was known to allow is not there: another disk has
      // taken its place under the same marks. What it allows is found out
      // afresh, for this draft and every later file.
      Forget(disk);
      error = LearnHowToNameDraft() ? NameDraft(Known(NoLink)) : CopyUnderItsName();
    }
    if (error != 0) FailCreate(error);
  }

  [[noreturn]] static void FailCopy(int error) {
    throw EWriteError("Stream write error", FailureCause::System(error));
  }

  // Links the draft to the output's name, or renames it there; 0, or the
  // error that kept it from the name.
  int NameDraft(bool renaming) {
    const TableGate gate;
    const bool named = renaming
                           ? ::renameat2(folder, piece.Name().c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0
                           : ::linkat(folder, piece.Name().c_str(), folder, name.c_str(), 0) == 0;
    const int error = errno;
    if (!named && !(error == EEXIST && Holds(name))) return error;
    // A linked draft loses its own name; a renamed one has none left.
    if (renaming) {
      piece.Keep();
    } else {
      piece.Discard();
    }
    return 0;
  }

  // The one way left for a draft already written on a disk that names drafts
  // in no way: its bytes copied to a file made under the output's name, as
  // such a disk's files are made from the start. 0, or the error that kept
  // the file from the name.
  int CopyUnderItsName() {
    // Read through a descriptor of its own: FAT through FUSE (fusefat) gives
    // zeros for bytes read back through the one that wrote them.
    const int draft = ::openat(folder, piece.Name().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (draft < 0) FailCopy(errno);
    const FdCloser closer(draft);
    Piece copy = CreateListed(folder, name);
    if (copy.Fd() < 0) return errno;
    char buffer[64 * 1024];
    for (off_t offset = 0;;) {
      const ssize_t count = ::pread(draft, buffer, sizeof buffer, offset);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) FailCopy(errno);
      if (const int error = WriteAll(copy.Fd(), std::string_view(buffer, static_cast<std::size_t>(count))))
        FailCopy(error);
      if (count == 0) break;
      offset += count;
    }
    if (::fsync(copy.Fd()) != 0) FailCopy(errno);
    copy.Keep();
    piece.Discard();
    return 0;
  }
};

NewFile::NewFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
NewFile::NewFile(NewFile&& other) noexcept = default;
NewFile::~NewFile() = default;

NewFile NewFile::Create(const std::string& path) {
  auto state = std::make_unique<State>();
  state->path = path;
  const std::string hostPath = HostPath(path);
  // npos + 1 is 0: a bare name starts the path.
  state->name = hostPath.substr(hostPath.rfind('/') + 1);
  state->folder = ::open(FolderOf(hostPath).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat info {};
  if (state->folder < 0 || ::fstat(state->folder, &info) != 0) {
    const int error = errno;
    throw EFCreateError("Cannot create file " + path, FailureCause::System(error));
  }
  // A path that ends in a slash names a folder.
  if (state->name.empty()) throw EFCreateError("Cannot create file " + path, FailureCause::Found(Kind::Folder));
  state->device = info.st_dev;
  state->disk = DiskOf(state->folder, info.st_dev);
  state->OpenPiece();
  return NewFile(std::move(state));
}

void NewFile::Write(std::string_view bytes) {
  if (const int error = WriteAll(state_->piece.Fd(), bytes))
    throw EWriteError("Stream write error", FailureCause::System(error));
}

void NewFile::Flush() {
  if (::fsync(state_->piece.Fd()) != 0) {
    const int error = errno;
    throw EWriteError("Stream write error", FailureCause::System(error));
  }
}

void NewFile::Publish() { state_->Name(); }

namespace {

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

// npos + 1 is 0: a bare name starts the path.
std::size_t LastNameStart(const std::string& path) { return path.rfind('/') + 1; }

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

// What waits to be written back to every disk, in bytes ("Dirty" and
// "Writeback" of /proc/meminfo); -1 when it cannot be told. Read without
// allocating, for a batch short of memory.
long long UnwrittenBytes() {
  const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[8192];
  const ssize_t length = ReadRetrying(fd, text, sizeof text - 1);
  ::close(fd);
  if (length <= 0) return -1;
  text[length] = '\0';
  long long total = 0;
  int found = 0;
  for (const char* key : {"\nDirty:", "\nWriteback:"}) {
    const char* at = std::strstr(text, key);
    if (at == nullptr) return -1;
    total += std::strtoll(at + std::strlen(key), nullptr, 10) * 1024;
    ++found;
  }
  return found == 2 ? total : -1;
}

// Whether more waits to be written back besides the batch's own `own` bytes
// than those bytes themselves, or a megabyte: then a flush of the file
// system would wait for other programs' data (a copy in progress, a
// download) longer than for the batch's own.
bool OthersWaitToBeWritten(long long own) {
  constexpr long long Little = 1 << 20;
  const long long unwritten = UnwrittenBytes();
  return unwritten < 0 || unwritten - own > std::max(own, Little);
}

}  // namespace

std::vector<bool> FlushFileSystemsOf(std::span<NewFile* const> files) {
  std::vector<bool> flushed(files.size(), false);
  long long own = 0;
  for (NewFile* file : files) {
    struct stat info {};
    if (::fstat(file->state_->piece.Fd(), &info) == 0) own += (info.st_size + 4095) / 4096 * 4096;  // in pages
  }
  const bool wholeFileSystems = SyncfsReportsFailures() && !OthersWaitToBeWritten(own);
  std::vector<dev_t> tried;
  for (std::size_t i = 0; wholeFileSystems && i < files.size(); ++i) {
    const dev_t device = files[i]->state_->device;
    if (std::find(tried.begin(), tried.end(), device) != tried.end()) continue;
    tried.push_back(device);
    // Through the file made first on that disk: syncfs() reports the
    // failures since its descriptor was opened, so those of every later one.
    const int fd = files[i]->state_->piece.Fd();
    if (!CommitsAsOne(fd) || ::syncfs(fd) != 0) continue;
    for (std::size_t j = i; j < files.size(); ++j) flushed[j] = flushed[j] || files[j]->state_->device == device;
  }
  // The others are flushed each by itself, which waits for its own bytes
  // alone; their writeback started together, they still reach the disk
  // together.
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!flushed[i]) ::sync_file_range(files[i]->state_->piece.Fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  return flushed;
}

void FolderFlush::Add(const std::string& path) {
  std::string folder = FolderOf(HostPath(path));
  if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) folders_.push_back(std::move(folder));
}

void FolderFlush::Flush() const noexcept {
  for (const std::string& folder : folders_) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    ::fsync(fd);
    ::close(fd);
  }
}

// The signal handler's walk, and the last resort's: never entered while
// its thread is inside the gate, for neither allocates nor is called from
// there.
void RemoveListedFiles() noexcept {
  gateClosed.store(true);
  const timespec millisecond{0, 1000000};
  for (int waited = 0; insideGate.load() > 0 && waited < GateWaitMilliseconds; ++waited)
    ::nanosleep(&millisecond, nullptr);
  for (Listed& entry : listed) {
    const int folder = entry.folder.load(std::memory_order_acquire);
    if (folder >= 0) ::unlinkat(folder, entry.name, 0);
  }
}

}  // namespace engine
