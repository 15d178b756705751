#include "win/open_dialog.h"

#include <vector>

#include <commdlg.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include "front/form_texts.h"
#include "win/application.h"

namespace win {
namespace {

using Microsoft::WRL::ComPtr;

open_dialog_internal::ItemDialogMaker itemDialogMaker = nullptr;

// A string the shell allocated, freed with it.
struct ShellString {
  ShellString() = default;
  ShellString(const ShellString&) = delete;
  ShellString& operator=(const ShellString&) = delete;
  ~ShellString() { ::CoTaskMemFree(text); }
  wchar_t* text = nullptr;
};

std::optional<std::wstring> AskWithItemDialog(IFileOpenDialog& dialog, HWND owner, const std::wstring& folder,
                                              const std::wstring& fileName) {
  const std::wstring filterName = Wide(front::TextFilesFilterName);
  const std::wstring filterPattern = Wide(front::TextFilesFilterPattern);
  const COMDLG_FILTERSPEC filter{filterName.c_str(), filterPattern.c_str()};
  dialog.SetFileTypes(1, &filter);
  dialog.SetFileTypeIndex(1);
  FILEOPENDIALOGOPTIONS options = 0;
  dialog.GetOptions(&options);
  // Its own default insists that the file exist; the classic dialog let a
  // user confirm any name, and the window decides what to make of it.
  dialog.SetOptions((options | FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM) & ~FOS_FILEMUSTEXIST);
  if (!folder.empty()) {
    ComPtr<IShellItem> start;
    if (SUCCEEDED(::SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_PPV_ARGS(&start))))
      dialog.SetFolder(start.Get());
  }
  if (!fileName.empty()) dialog.SetFileName(fileName.c_str());
  // Cancelled, or not shown at all.
  if (FAILED(dialog.Show(owner))) return std::nullopt;
  ComPtr<IShellItem> chosen;
  ShellString path;
  if (FAILED(dialog.GetResult(&chosen)) || FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path.text)))
    return std::nullopt;
  return std::wstring(path.text);
}

// Without a hook: a hook makes Windows show the dialog of Windows 2000.
std::optional<std::wstring> AskWithClassicDialog(HWND owner, const std::wstring& folder, const std::wstring& fileName) {
  std::wstring filter = Wide(front::TextFilesFilterName);
  filter += L'\0';
  filter += Wide(front::TextFilesFilterPattern);
  filter += L'\0';
  std::vector<wchar_t> name(32768, L'\0');
  fileName.copy(name.data(), name.size() - 1);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = static_cast<DWORD>(name.size());
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
  if (!::GetOpenFileNameW(&dialog)) return std::nullopt;
  return std::wstring(name.data());
}

}  // namespace

std::optional<std::wstring> AskForTextFile(HWND owner, const std::wstring& folder, const std::wstring& fileName) {
  ComPtr<IFileOpenDialog> dialog;
  const HRESULT made =
      itemDialogMaker != nullptr
          ? itemDialogMaker(dialog.ReleaseAndGetAddressOf())
          : ::CoCreateInstance(__uuidof(FileOpenDialog), nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog));
  if (FAILED(made) || dialog == nullptr) return AskWithClassicDialog(owner, folder, fileName);
  return AskWithItemDialog(*dialog.Get(), owner, folder, fileName);
}

}  // namespace win

namespace win::open_dialog_internal {

void SetItemDialogMakerForTests(ItemDialogMaker maker) { itemDialogMaker = maker; }

}  // namespace win::open_dialog_internal
