// How a new file is made and given its name so that the name holds nothing
// or the whole text, whenever the program ends: the bytes go first to a file
// without a name, or to a short hidden draft, which is named by a call that
// fails when the name is taken, so that nothing is ever replaced and no name
// the folder takes is too long for the draft. The way is settled before the
// first byte is written, from what the disk allows (disk_ways_posix.cpp);
// only a disk that can name a draft in no way (FAT and exFAT through FUSE)
// gets the file under its own name from the start. Every named piece is
// listed for the ending signals (ending_signals_posix.cpp) from the moment
// it is made until it is the output or gone.
#include "engine/new_file_posix.h"

#include <cerrno>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/descriptors_posix.h"
#include "engine/disk_ways_posix.h"
#include "engine/ending_signals_posix.h"
#include "engine/errors.h"
#include "engine/host_names_posix.h"

namespace engine {
namespace {

using host_files_internal::CatchEndingSignals;
using host_files_internal::Disk;
using host_files_internal::DiskOf;
using host_files_internal::FdCloser;
using host_files_internal::FolderOf;
using host_files_internal::Forget;
using host_files_internal::HostPath;
using host_files_internal::List;
using host_files_internal::NotSupported;
using host_files_internal::RenameNotSupported;
using host_files_internal::TableGate;
using host_files_internal::Unlist;
using enum host_files_internal::Knowledge;
using Kind = FailureCause::Kind;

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

  bool Known(unsigned fact) const { return host_files_internal::Known(disk, fact); }
  void Learn(unsigned fact) const { host_files_internal::Learn(disk, fact); }

  // The cause of a failure to make or name the file. ENOENT, where the
  // piece is a draft and its folder is still there, says that the draft is
  // gone: another program removed it (a cleaner of hidden or temporary
  // files), which is what the user must be told, not that a folder of the
  // path is missing.
  FailureCause CauseOf(int error) const {
    struct stat info {};
    if (error == ENOENT && !direct && !piece.Nameless() && ::fstat(folder, &info) == 0 && info.st_nlink > 0 &&
        ::fstatat(folder, piece.Name().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
      return FailureCause::Found(Kind::DraftRemoved);
    return FailureCause::System(error);
  }

  [[noreturn]] void FailCreate(int error) const {
    struct stat info {};
    if (error != EEXIST) throw EFCreateError("Cannot create file " + path, CauseOf(error));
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

  [[noreturn]] void FailCopy(int error) const { throw EWriteError("Stream write error", CauseOf(error)); }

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

namespace host_files_internal {

int DescriptorOf(const NewFile::State& file) { return file.piece.Fd(); }

dev_t DeviceOf(const NewFile::State& file) { return file.device; }

}  // namespace host_files_internal
}  // namespace engine
