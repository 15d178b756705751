// File: engine/host_names_windows.h
//
// Implementation details of the Windows file layer, past host_files.h: the
// system's full name of a path as the user typed it. Every call on the
// system goes through it, so that a check and the open that follows it name
// the same file, and a device or a stream of a file is never taken for one.
#pragma once

#include <string>

#include "engine/errors.h"

namespace engine::host_files_internal {

// The full name that the system is given for a path, with the \\?\ prefix
// that lifts the 260-character limit, or an empty name, with why in `whyNone`
// where one is given, when the path names no file of ours: a device (CON,
// NUL, \\.\pipe\...), a stream of a file (a.txt:stream), a name too long, or
// no name at all.
std::wstring SystemPath(const std::string& path, FailureCause* whyNone = nullptr);

}  // namespace engine::host_files_internal
