#include "win/open_dialog.h"

#include <string_view>
#include <vector>

#include <commdlg.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include "front/form_texts.h"
#include "win/application.h"
#include "win/shell_items.h"

namespace win {
namespace {

using Microsoft::WRL::ComPtr;

open_dialog_internal::ItemDialogMaker itemDialogMaker = nullptr;

std::vector<std::wstring> AskWithItemDialog(IFileOpenDialog& dialog, HWND owner, const std::wstring& folder,
                                            const std::wstring& fileName) {
  const std::wstring textName = Wide(front::TextFilesFilterName);
  const std::wstring textPattern = Wide(front::TextFilesFilterPattern);
  const std::wstring allName = Wide(front::AllFilesFilterName);
  const std::wstring allPattern = Wide(front::AllFilesFilterPattern);
  const COMDLG_FILTERSPEC filters[] = {{textName.c_str(), textPattern.c_str()}, {allName.c_str(), allPattern.c_str()}};
  dialog.SetFileTypes(2, filters);
  dialog.SetFileTypeIndex(1);
  FILEOPENDIALOGOPTIONS options = 0;
  dialog.GetOptions(&options);
  // Its own default insists that the file exist; the classic dialog let a
  // user confirm any name, and the window decides what to make of it.
  dialog.SetOptions((options | FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM | FOS_ALLOWMULTISELECT) & ~FOS_FILEMUSTEXIST);
  if (!folder.empty()) {
    ComPtr<IShellItem> start;
    if (SUCCEEDED(::SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_PPV_ARGS(&start))))
      dialog.SetFolder(start.Get());
  }
  if (!fileName.empty()) dialog.SetFileName(fileName.c_str());
  // Cancelled, or not shown at all.
  if (FAILED(dialog.Show(owner))) return {};
  ComPtr<IShellItemArray> chosen;
  if (FAILED(dialog.GetResults(&chosen))) return {};
  return FileSystemPaths(*chosen.Get());
}

// Without a hook: a hook makes Windows show the dialog of Windows 2000.
std::vector<std::wstring> AskWithClassicDialog(HWND owner, const std::wstring& folder, const std::wstring& fileName) {
  std::wstring filter;
  for (const std::string_view part : {front::TextFilesFilterName, front::TextFilesFilterPattern,
                                      front::AllFilesFilterName, front::AllFilesFilterPattern}) {
    filter += Wide(part);
    filter += L'\0';
  }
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
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR | OFN_ALLOWMULTISELECT;
  if (!::GetOpenFileNameW(&dialog)) return {};
  // One name is a full path; several are their folder, then each name, each
  // ended by a NUL, and a NUL after the last.
  const std::wstring first(name.data());
  std::vector<std::wstring> paths;
  for (std::size_t at = first.size() + 1; at < name.size() && name[at] != L'\0';) {
    const std::wstring file(name.data() + at);
    paths.push_back(first + (first.back() == L'\\' ? L"" : L"\\") + file);
    at += file.size() + 1;
  }
  if (paths.empty()) paths.push_back(first);
  return paths;
}

}  // namespace

std::vector<std::wstring> AskForTextFiles(HWND owner, const std::wstring& folder, const std::wstring& fileName) {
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
