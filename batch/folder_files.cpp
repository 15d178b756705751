/*
 * Walks a folder tree depth first with an explicit stack and takes the ".txt" files of each
 * listing. A folder that cannot be read becomes an entry carrying its cause. Listing and path
 * joining come from the host's ListFolder and JoinPath.
 */
#include "batch/folder_files.h"

#include <algorithm>

namespace batch {

bool HasTextExtension(std::string_view name) {
  // Four characters is the least that can hold ".txt". The name ".txt" itself is accepted.
  if (name.size() < 4) return false;
  const std::string_view extension = name.substr(name.size() - 4);
  // Only ASCII letters are lowered, so "A.TXT" matches.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return extension[0] == '.' && lower(extension[1]) == 't' && lower(extension[2]) == 'x' && lower(extension[3]) == 't';
}

std::vector<FolderEntry> FolderFiles(const std::string& folder) {
  using folder_files_internal::JoinPath;
  std::vector<FolderEntry> entries;
  // The folders still to read, the next on top: a tree as deep as the disk
  // allows costs no stack.
  std::vector<std::string> pending = {folder};
  while (!pending.empty()) {
    const std::string current = std::move(pending.back());
    pending.pop_back();
    folder_files_internal::Listing listing = folder_files_internal::ListFolder(current);
    // The walk goes on past an unreadable folder, whose subfolders stay unknown.
    if (listing.failure.kind != engine::FailureCause::Kind::None) {
      entries.push_back({current, listing.failure});
      continue;
    }
    for (const std::string& name : listing.files) {
      if (HasTextExtension(name)) entries.push_back({JoinPath(current, name), {}});
    }
    // Subfolders are pushed in reverse, so the first by name is popped next. Its whole subtree is
    // read before its next sibling: for subfolders a and b, b is pushed, then a, and a is popped
    // first.
    for (auto name = listing.folders.rbegin(); name != listing.folders.rend(); ++name)
      pending.push_back(JoinPath(current, *name));
  }
  return entries;
}

}  // namespace batch
