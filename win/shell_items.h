// File: win/shell_items.h
//
// The shell's items as paths: what the open dialog confirmed, and what
// Explorer drops as its item list, both arrays of shell items.
#pragma once

#include <string>
#include <vector>

#include <windows.h>
#include <shobjidl.h>

namespace win {

// The file-system path of each item, in the array's order; none when the
// array cannot be read or an item lies outside the file system (a library,
// a phone), so that no item is quietly left out. Throws std::bad_alloc.
std::vector<std::wstring> FileSystemPaths(IShellItemArray& items);

}  // namespace win
