// The kinds of cause that POSIX error codes name, as the file layer meets
// them on Linux.
#include "engine/failure_causes.h"

#include <cerrno>

namespace engine {

FailureCause::Kind KindOfSystemError(long long code) {
  using Kind = FailureCause::Kind;
  switch (code) {
    case EACCES:
    case EPERM:
      return Kind::NoPermission;
    case EROFS:
      return Kind::ReadOnlyDisk;
    case ENOSPC:
    case EDQUOT:
      return Kind::DiskFull;
    case EFBIG:
      return Kind::FileTooLarge;
    case ETXTBSY:
    case EBUSY:
      return Kind::FileInUse;
    case ENAMETOOLONG:
      return Kind::NameTooLong;
    case EILSEQ:
      return Kind::InvalidName;
    // What else can be missing the file layer tells apart itself: a file
    // whose folder is there (Kind::NoFile), a link that leads nowhere
    // (Kind::DanglingLink), a draft that another program removed
    // (Kind::DraftRemoved); what reaches here is a missing folder.
    case ENOENT:
    case ENOTDIR:
      return Kind::NoFolder;
    case EISDIR:
      return Kind::Folder;
    case EEXIST:
      return Kind::NameTaken;
    case EIO:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ESTALE:
    case ENOTCONN:
      return Kind::DiskUnavailable;
    case EMFILE:
    case ENFILE:
      return Kind::TooManyOpenFiles;
    case ENOMEM:
      return Kind::OutOfMemory;
    default:
      return Kind::Other;
  }
}

}  // namespace engine
