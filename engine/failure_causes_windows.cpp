// The kinds of cause that Windows error codes (GetLastError) name, as the
// file layer meets them.
#include "engine/failure_causes.h"

#include <windows.h>

namespace engine {
namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack.
constexpr long long ErrorDiskQuotaExceeded = 1295;

}  // namespace

// Keys are raw GetLastError codes; a code that no case names, 0 included, gives Kind::Other, for
// which CauseText writes a general line with the code itself.
FailureCause::Kind KindOfSystemError(long long code) {
  using Kind = FailureCause::Kind;
  switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return Kind::NoPermission;
    case ERROR_WRITE_PROTECT:
      return Kind::ReadOnlyDisk;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    // The quota case uses the local constant, so a full quota reads the same as a full disk.
    case ErrorDiskQuotaExceeded:
      return Kind::DiskFull;
    case ERROR_FILE_TOO_LARGE:
      return Kind::FileTooLarge;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return Kind::FileInUse;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return Kind::NameTooLong;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return Kind::InvalidName;
    // A missing drive, network share or path part all read as a missing folder.
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
      return Kind::NoFolder;
    // Windows tells a missing file from a missing folder by its own code, so here it maps straight
    // to NoFile, where the POSIX table leaves that to the caller.
    case ERROR_FILE_NOT_FOUND:
      return Kind::NoFile;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return Kind::NameTaken;
    // Device, media and network faults all read as one kind: the disk cannot be reached.
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_IO_DEVICE:
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_NETNAME_DELETED:
      return Kind::DiskUnavailable;
    case ERROR_TOO_MANY_OPEN_FILES:
      return Kind::TooManyOpenFiles;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return Kind::OutOfMemory;
    default:
      return Kind::Other;
  }
}

}  // namespace engine
