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
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace engine {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}

  // The message as built at the throw site, with any path exactly as passed.
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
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
