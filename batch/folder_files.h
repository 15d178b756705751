// File: batch/folder_files.h
//
// Which files a folder gives a batch: the files of the folder and of its
// subfolders whose names end in ".txt", in any case; the folder's own files
// first, in name order, then each subfolder's, in name order too, folder by
// folder. Hidden files and folders (names that start with a dot on Linux,
// the hidden attribute on Windows) are passed over, and so are links to
// folders, which could lead out of the tree or round in a circle; a link to
// a file is taken as the file. A folder that cannot be read, the given one
// or one inside, is an entry of its own with the cause, for the batch to
// report rather than pass over in silence. Only regular files are taken: a
// device or a FIFO named "x.txt" is no text.
//
// Name order is the host's: on Linux the names' bytes (as `ls` sorts in the
// C locale, which puts the Russian alphabet in order but for ё); on Windows
// the order the user's language sorts in, case apart, as Explorer and the
// command line's wildcards list them. Paths are UTF-8 on both hosts, each
// the folder as given, a separator ('/' on Linux, '\' on Windows, none when
// the folder ends in one) and the names below it.
//
// One folder is read once, each entry's kind taken from the listing itself
// wherever the host gives it, so that a folder of 10,000 files is listed in
// a few milliseconds (docs/performance.md).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/errors.h"

namespace batch {

// A file to take, or, with a cause, a folder that could not be read.
struct FolderEntry {
  std::string path;
  engine::FailureCause unreadable;  // Kind::None for a file

  bool IsFile() const noexcept { return unreadable.kind == engine::FailureCause::Kind::None; }
};

// True when the path names a folder, links followed: a folder named by the
// user is read even through a link.
bool IsFolder(const std::string& path);

// True when the name ends in ".txt", in any case.
bool HasTextExtension(std::string_view name);

// The entries `folder` gives, as above. Throws std::bad_alloc.
std::vector<FolderEntry> FolderFiles(const std::string& folder);

#ifdef _WIN32
// `path` as the wide calls take it: past MAX_PATH they need the prefix \\?\,
// which turns off the system's own normalising, so the full path is made
// first. The command line's wildcards list folders by it too.
std::wstring LongPathForm(const std::wstring& path);

// Whether name `a` comes before `b` as Explorer lists them: as the user's
// language sorts, case apart; names equal that way (on a folder that tells
// case apart) in a fixed order still.
bool NameBefore(const std::wstring& a, const std::wstring& b);
#endif

// Implementation details only, past this point.
namespace folder_files_internal {

// One folder's listing as the host gives it: the names of its regular
// files and links to them, and of its subfolders, hidden ones and links to
// folders left out, each in the host's name order; or why it could not be
// read.
struct Listing {
  std::vector<std::string> files;
  std::vector<std::string> folders;
  engine::FailureCause failure;
};
Listing ListFolder(const std::string& folder);

// The path of `name` in `folder`, with the host's separator.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace folder_files_internal

}  // namespace batch
