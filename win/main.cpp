// Program start of the Win32 window: COM for the picture decoder, the
// common controls, the main window and the message loop. Started by COM
// for Explorer's «Открыть с помощью», it first takes the files of
// Explorer's drop (win/open_with_server.h).
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include "front/form_texts.h"
#include "win/application.h"
#include "win/main_window.h"
#include "win/open_with_server.h"

namespace {

// The command line's arguments after the program's name.
std::vector<std::wstring> FilesToOpen() {
  int count = 0;
  LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr) return {};
  std::vector<std::wstring> files(arguments + std::min(count, 1), arguments + count);
  ::LocalFree(arguments);
  return files;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
  // Running out of memory fails the file or the click in hand, and never
  // ends the program with an abort.
  win::InstallMemoryReserve();
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);

  try {
    // "Открыть с помощью" and "Отправить" name the files on the command
    // line, as UTF-16; "Открыть с помощью" with several files drops them on
    // the program started as a COM server.
    std::vector<std::wstring> files = FilesToOpen();
    if (win::StartedAsComServer(files)) {
      files = win::ReceiveOpenWithFiles();
      if (files.empty()) {
        ::CoUninitialize();
        return 0;
      }
      // How COM starts its server is no choice of the user's.
      show = SW_SHOWNORMAL;
    }
    win::TForm1 form1;
    form1.OnDestroyed = [] { ::PostQuitMessage(0); };
    ::ShowWindow(form1.Handle(), show);
    form1.OpenFiles(files);
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (form1.TakeDialogMessage(message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  } catch (const std::exception& failure) {
    // Only the window's own making can fail here (a damaged logo, memory
    // run out).
    win::ShowException(nullptr, failure);
    return 1;
  }
  ::CoUninitialize();
  return 0;
}
