// The program's window in a process of its own, as the tests that start
// ulvar-converter.exe read it from outside: its windows by class, their
// texts and the focus, through messages the system carries across.
#pragma once

#include <string>

#include <windows.h>

#include "tests/support/temp_folder.h"

namespace testing_support {

// Wine runs Windows programs from a Unix path; the shell gives them a drive's.
inline std::wstring WindowsPath(const char* utf8) {
  std::wstring path = Utf8Path(utf8).wstring();
  if (!path.empty() && path[0] == L'/') path.insert(0, L"Z:");
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

// A visible window of the process, by its class.
inline HWND WindowOf(DWORD process, const wchar_t* className) {
  struct Search {
    DWORD process;
    const wchar_t* className;
    HWND found;
  } search{process, className, nullptr};
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto& search = *reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        wchar_t name[64] = {};
        ::GetClassNameW(window, name, 64);
        if (owner != search.process || std::wstring(name) != search.className || !::IsWindowVisible(window))
          return TRUE;
        search.found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// WindowOf, waited for up to 10 s.
inline HWND WaitForWindowOf(DWORD process, const wchar_t* className) {
  for (int i = 0; i < 500; ++i) {
    if (const HWND window = WindowOf(process, className)) return window;
    ::Sleep(20);
  }
  return nullptr;
}

// The text of another process's control: WM_GETTEXT, which the system
// carries across.
inline std::wstring TextAcross(HWND window) {
  wchar_t text[1024] = {};
  ::SendMessageW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
  return text;
}

// The control of the window's thread that has the keyboard focus.
inline HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info);
  return info.hwndFocus;
}

}  // namespace testing_support
