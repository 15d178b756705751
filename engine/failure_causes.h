// File: engine/failure_causes.h
//
// Why a file could not be read or written, said in Russian: the line under
// every failure's own message. The messages of the file and stream layer are
// the program's documented English texts ("Cannot open file <path>", "Stream
// write error"), and say what failed but not why; the cause says why, the
// way a refused file's second line says why it was refused.
//
// A failure carries its cause (FailureCause, engine/errors.h): the host's
// error code of the call that failed, or what the engine found in the way.
// Each host has its table from error codes to kinds of cause
// (failure_causes_posix.cpp, failure_causes_windows.cpp); the texts of the
// kinds are one table for both hosts, so that both say the same.
#pragma once

#include <exception>
#include <string>

#include "engine/errors.h"

namespace engine {

// The kind of cause the host's error code names (errno on POSIX,
// GetLastError() on Windows); FailureCause::Kind::Other for a code the
// host's table does not name.
FailureCause::Kind KindOfSystemError(long long code);

// The Russian line that says the cause, a whole sentence; for a code the
// host's table does not name, a general line with the code; the empty text
// when the cause is not known.
std::string CauseText(const FailureCause& cause);

// The text of a failure as the user is shown it (Windows-1251): its message,
// then, after MessageLineBreak, the line of its cause when it has one. A
// failure from outside the engine gives its what() (taken as UTF-8); running
// out of memory (std::bad_alloc) gets the cause too.
std::string FailureText(const std::exception& failure);

}  // namespace engine
