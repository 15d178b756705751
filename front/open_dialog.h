// File: front/open_dialog.h
//
// Where the open dialog of ".." starts, the same rule in both windows: in the
// folder of the path the user has in Edit1, so that a neighbour of the file
// named there is one click away; else where a name was last confirmed in
// this run; else where the toolkit would start (the user's home in the Qt
// window, the system's choice in the Win32 one), never merely in the
// program's working folder.
//
// Paths are in the toolkit's own characters (UTF-16 in both windows), as
// typed; separators are given by the caller ('/' on Linux, '\' and '/' on
// Windows), since a backslash is an ordinary character of a Linux name.
#pragma once

#include <string>
#include <string_view>

namespace front {

// Returns the folder part of a path: everything up to and including its last
// separator, one of `separators` ("/dir/" of "/dir/book.txt", "/" of
// "/book.txt"); empty when there is none (a bare name, an empty field).
template <typename Char>
std::basic_string_view<Char> FolderPart(std::basic_string_view<Char> path, std::basic_string_view<Char> separators) {
  const auto last = path.find_last_of(separators);
  return last == std::basic_string_view<Char>::npos ? std::basic_string_view<Char>() : path.substr(0, last + 1);
}

// Returns the folder the open dialog starts in: the folder part of
// `fieldPath`, the text of Edit1, when there is one and `folderExists` says
// it exists (a relative one is relative to the working folder, as the run
// takes it); else `lastFolder`, the folder of the name confirmed last in
// this run, when it is not empty and still exists; else empty, for the
// toolkit's own choice.
template <typename Char, typename FolderExists>
std::basic_string<Char> DialogStartFolder(std::basic_string_view<Char> fieldPath,
                                          std::basic_string_view<Char> lastFolder,
                                          std::basic_string_view<Char> separators, FolderExists folderExists) {
  const std::basic_string<Char> fieldFolder(FolderPart(fieldPath, separators));
  if (!fieldFolder.empty() && folderExists(fieldFolder)) return fieldFolder;
  const std::basic_string<Char> last(lastFolder);
  if (!last.empty() && folderExists(last)) return last;
  return {};
}

}  // namespace front
