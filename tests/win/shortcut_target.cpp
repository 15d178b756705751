// shortcut_target.exe SHORTCUT.lnk: prints the target of a shortcut, its
// arguments and its working folder, one a line, as UTF-8, read through the shell's own IShellLink
// as Explorer reads it; exit status 1 when the shortcut cannot be read. The
// installer test asks it where the installed shortcuts lead.
#include <string>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "tests/win/utf8_lines.h"

namespace {

void Print(const std::wstring& line) { testing_support::PrintUtf8Line(line); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2 || FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  wchar_t target[MAX_PATH] = {};
  wchar_t arguments[4096] = {};
  wchar_t folder[MAX_PATH] = {};
  const bool read =
      SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Load(argv[1], STGM_READ)) &&
      SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
      SUCCEEDED(link->GetArguments(arguments, 4096)) && SUCCEEDED(link->GetWorkingDirectory(folder, MAX_PATH));
  if (read) {
    Print(target);
    Print(arguments);
    Print(folder);
  }
  if (file != nullptr) file->Release();
  if (link != nullptr) link->Release();
  ::CoUninitialize();
  return read ? 0 : 1;
}
