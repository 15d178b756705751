// How a batch's files are made durable on Windows: each by itself,
// concurrently, for the system flushes a whole volume only for an
// administrator, and then everything on it, every other program's data too.
// The folders that got names are flushed once each, however many names
// they got.
#include "engine/host_files.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include "engine/handles_windows.h"
#include "engine/host_names_windows.h"

namespace engine {

using host_files_internal::HandleCloser;
using host_files_internal::SystemPath;

std::vector<bool> FlushFileSystemsOf(std::span<NewFile* const> files) { return std::vector<bool>(files.size(), false); }

void FolderFlush::Add(const std::string& path) {
  const std::wstring target = SystemPath(path);
  if (target.empty()) return;
  std::wstring folder = target.substr(0, target.find_last_of(L'\\') + 1);
  if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) folders_.push_back(std::move(folder));
}

void FolderFlush::Flush() const noexcept {
  for (const std::wstring& folder : folders_) {
    HandleCloser handle(::CreateFileW(folder.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (handle.Get() != INVALID_HANDLE_VALUE) ::FlushFileBuffers(handle.Get());
  }
}

}  // namespace engine
