// File: engine/errors.h
//
// The failure classes of the engine. Expected outcomes (a detection verdict, an
// empty decode) are values; these are for the failures.
//
//   Exception
//   ├── EStreamError            file and stream layer; the conversion run reports
//   │   ├── EFOpenError         this family as a notice and goes on
//   │   ├── EFCreateError
//   │   │   └── EFileExistsError  the new file's name was taken meanwhile
//   │   └── EFilerError
//   │       ├── EReadError
//   │       └── EWriteError
//   ├── EInOutError             detection's reading failed after the open
//   └── EInvalidOperation       the text buffer refused a text
//
// Everything outside EStreamError leaves the conversion run to its caller.
//
// Each failure may carry its cause, which the user is told in Russian under
// the message (engine/failure_causes.h): the host's error code of the call
// that failed, or what the engine found in the way itself.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace engine {

struct FailureCause {
  enum class Kind : unsigned char {
    None,         // not known: the message stands alone
    SystemError,  // the host's code says it (engine/failure_causes.h has each host's table)
    // What the engine found itself, or a host's code names:
    NoPermission,
    ReadOnlyDisk,
    DiskFull,          // or the user's quota
    FileTooLarge,      // for the disk, or the file-size limit
    FileInUse,         // held or locked by another program
    NameTooLong,       // a name, or the whole path
    InvalidName,       // a name the disk cannot hold
    NoFolder,          // a folder of the path is not there
    NoFile,            // the folder is there, the file is not
    DanglingLink,      // a link has the name, but nothing is where it leads
    DraftRemoved,      // another program removed a new file's draft before it got its name
    Folder,            // a folder has the name
    NotAFile,          // a device, pipe, FIFO or socket has the name
    NameTaken,         // a file has the name
    DiskUnavailable,   // gone, not ready, or failing to read or write
    TooManyOpenFiles,  // in the program or the whole system
    OutOfMemory,
    FileChanged,       // shortened while it was read
    Other,             // a host's code its table does not name
  };

  Kind kind = Kind::None;
  // errno on POSIX, GetLastError() on Windows, with Kind::SystemError.
  long long systemError = 0;

  static FailureCause System(long long code) { return {Kind::SystemError, code}; }
  static FailureCause Found(Kind kind) { return {kind, 0}; }
};

class Exception : public std::exception {
 public:
  explicit Exception(std::string message, FailureCause cause = {})
      : message_(std::move(message)), cause_(cause) {}

  // The message as built at the throw site, with any path exactly as passed.
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }
  // Why it happened, where that is known.
  const FailureCause& Cause() const noexcept { return cause_; }

 private:
  std::string message_;
  FailureCause cause_;
};

class EStreamError : public Exception {
  using Exception::Exception;
};
class EFOpenError : public EStreamError {
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
  using EStreamError::EStreamError;
};
// The name a new file was to get is taken: something appeared there after
// the caller had looked. Its message is EFCreateError's.
class EFileExistsError : public EFCreateError {
  using EFCreateError::EFCreateError;
};
class EFilerError : public EStreamError {
  using EStreamError::EStreamError;
};
class EReadError : public EFilerError {
  using EFilerError::EFilerError;
};
class EWriteError : public EFilerError {
  using EFilerError::EFilerError;
};

class EInOutError : public Exception {
  using Exception::Exception;
};
class EInvalidOperation : public Exception {
  using Exception::Exception;
};

}  // namespace engine
