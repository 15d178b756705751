// File: front/pasted_path.h
//
// What a pasted path was meant to name. A path copied from a file manager
// often reaches the path field in a form that names no file as it stands:
// Windows Explorer's «Копировать как путь» puts it in double quotes, a Linux
// terminal or file manager in a shell's single quotes or as a file:// URI, a
// terminal or an editor a line break after it, and a shell user writes "~/"
// for the home folder. Both windows
// put the field's text through PastedPath before they take it, so that such
// a text names the file it was copied from; a text that names a file as it
// stands is always taken exactly as typed, so that no real name changes its
// meaning.
//
// Paths are Windows-1251 byte strings, as the engine takes them; a file URI's
// escapes are UTF-8 and are spelled in Windows-1251 here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace front {

// How the host writes a local path: the path of a file URI becomes one.
enum class PathStyle {
  Posix,    // file:///home/u/book.txt is /home/u/book.txt
  Windows,  // file:///C:/texts/book.txt is C:\texts\book.txt
};

// What the rule asks of the host.
struct PathHost {
  PathStyle style = PathStyle::Posix;
  // The home folder that a leading "~/" stands for, in Windows-1251; empty
  // where "~/" stands for nothing.
  std::string home;
  // True when a regular file exists at exactly this path.
  std::function<bool(const std::string&)> fileIsPresent;
};

// This host: Windows style with no "~/" on Windows; elsewhere POSIX style,
// with $HOME as the home folder (none when it is unset, or holds what
// Windows-1251 cannot spell); engine::FileIsPresent.
PathHost ThisHost();

// Returns the path to take for `fieldText`, the text of the path field: the
// text itself when it names a file; else the first of these forms of it that
// names a file:
//   1. the text without the white space and line breaks around it;
//   2. that without one pair of double quotes around it, or, in POSIX style,
//      without the single quotes of a shell word ('my book.txt', each quote
//      inside written '\''), as Linux terminals and file managers copy it;
//   3. that as a file URI, its local path (LocalPathOfFileUri);
//   4. on a host with a home folder, that with a leading "~/" made the home
//      folder.
// Returns nothing when none does: the caller then takes the text unchanged,
// and the run says that no such file is found.
std::optional<std::string> PastedPath(std::string_view fieldText, const PathHost& host = ThisHost());

// Returns the local path of a file URI, "file:" followed by "///path",
// "//localhost/path" or "/path" (the scheme and "localhost" in any case), its
// percent escapes decoded as UTF-8, the characters it holds unescaped taken as
// they are. In Windows style the path's separators become '\', "/C:/dir"
// (or the old "/C|/dir") becomes "C:\dir", and "//server/share/name" names
// the share, \\server\share\name. Returns nothing for any other text, for a
// URI of another computer on POSIX, and when the escapes are no well-formed
// UTF-8, or name NUL, a folder separator ("%2F", and "%5C" in Windows style:
// a character inside one name, which no local name can hold) or a character
// that Windows-1251 lacks. A '%' followed by no two hex digits stays as it is.
std::optional<std::string> LocalPathOfFileUri(std::string_view text, PathStyle style);

// Returns the Windows-1251 spelling of UTF-8 text, or nothing when the text
// is no well-formed UTF-8 or holds a character that Windows-1251 lacks.
std::optional<std::string> Utf8ToTarget(std::string_view utf8);

}  // namespace front
