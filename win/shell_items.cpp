/*
 * Reads a shell item array into file-system paths, one per item and in order, with each string the
 * shell returns freed by a guard when its turn of the loop ends.
 */
#include "win/shell_items.h"

#include <objbase.h>
#include <wrl/client.h>

namespace win {
namespace {

// A string the shell allocated, freed with it.
struct ShellString {
  ShellString() = default;
  ShellString(const ShellString&) = delete;
  ShellString& operator=(const ShellString&) = delete;
  ~ShellString() { ::CoTaskMemFree(text); }
  wchar_t* text = nullptr;
};

}  // namespace

std::vector<std::wstring> FileSystemPaths(IShellItemArray& items) {
  DWORD count = 0;
  if (FAILED(items.GetCount(&count))) return {};
  std::vector<std::wstring> paths;
  for (DWORD i = 0; i < count; ++i) {
    Microsoft::WRL::ComPtr<IShellItem> item;
    ShellString path;
    // One item that cannot be read, or that has no file-system path, discards every path gathered
    // so far.
    if (FAILED(items.GetItemAt(i, &item)) || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path.text))) return {};
    paths.emplace_back(path.text);
  }
  return paths;
}

}  // namespace win
