#include "batch/folder_files.h"

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace batch {
namespace {

// Closes the listing on every way out.
class FolderHandle {
 public:
  explicit FolderHandle(DIR* folder) : folder_(folder) {}
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  ~FolderHandle() {
    if (folder_ != nullptr) ::closedir(folder_);
  }
  DIR* Get() const { return folder_; }

 private:
  DIR* folder_;
};

enum class EntryKind { File, Folder, Other };

// What an entry is, links followed to a file but not to a folder: from the
// listing itself where the file system says, else from the entry's status.
EntryKind KindOf(int folder, const dirent& entry) {
  if (entry.d_type == DT_REG) return EntryKind::File;
  if (entry.d_type == DT_DIR) return EntryKind::Folder;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return EntryKind::Other;
  struct stat status {};
  if (::fstatat(folder, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
  if (S_ISLNK(status.st_mode)) {
    // A link is taken for the file it leads to; one to a folder is not followed.
    if (::fstatat(folder, entry.d_name, &status, 0) != 0) return EntryKind::Other;
    return S_ISREG(status.st_mode) ? EntryKind::File : EntryKind::Other;
  }
  if (S_ISREG(status.st_mode)) return EntryKind::File;
  if (S_ISDIR(status.st_mode)) return EntryKind::Folder;
  return EntryKind::Other;
}

}  // namespace

bool IsFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

namespace folder_files_internal {

Listing ListFolder(const std::string& folder) {
  Listing listing;
  const FolderHandle handle(::opendir(folder.c_str()));
  if (handle.Get() == nullptr) {
    listing.failure = engine::FailureCause::System(errno);
    return listing;
  }
  const int descriptor = ::dirfd(handle.Get());
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(handle.Get());
    if (entry == nullptr) {
      if (errno != 0) return {{}, {}, engine::FailureCause::System(errno)};
      break;
    }
    // Hidden entries, "." and ".." among them.
    if (entry->d_name[0] == '.') continue;
    switch (KindOf(descriptor, *entry)) {
      case EntryKind::File:
        listing.files.emplace_back(entry->d_name);
        break;
      case EntryKind::Folder:
        listing.folders.emplace_back(entry->d_name);
        break;
      case EntryKind::Other:
        break;
    }
  }
  std::sort(listing.files.begin(), listing.files.end());
  std::sort(listing.folders.begin(), listing.folders.end());
  return listing;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + '/' + name;
}

}  // namespace folder_files_internal
}  // namespace batch
