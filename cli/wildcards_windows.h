// File: cli/wildcards_windows.h
//
// The Windows side of the command line's wildcards (cli/wildcards.h): the
// program's arguments read from the system with `*` and `?` expanded
// against their folders, matched on the long names only. Matching the
// system's own way (FindFirstFile with the pattern) would also match the
// short 8.3 names, so that `*.txt` took `notes.txt1`, whose short name is
// NOTES~1.TXT.
#pragma once

#include <string>
#include <vector>

#include "cli/wildcards.h"

namespace cli {

// The system's side of the expansion: folders listed with FindFirstFileExW
// (long folders through the \\?\ prefix), names compared without regard to
// case as the file system does, and ordered as the user's language sorts
// them, case apart.
WildcardHost SystemWildcardHost();

// The program's arguments, without its name: wmain's `argv` (from 1 to
// `argc`) with the wildcards expanded, the raw command line
// (GetCommandLineW) telling which were quoted.
std::vector<ExpandedArgument> ExpandedArguments(int argc, wchar_t** argv);

}  // namespace cli
