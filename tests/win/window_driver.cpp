// window_driver.exe COMMAND ...: a user's hands on the windows of other
// processes, for the installer test, which drives the installer, the
// uninstaller and the installed window through it one step at a time. Each
// window is named by a part of its title; a message box is any dialog that
// holds a message text (static control 0xFFFF). Output is UTF-8, one line an
// item; exit status 1 when what was waited for did not come.
//
//   show TITLE [SECONDS]  the window's title, then each visible control of it
//                         and of the page dialogs in it as "Class: text", a
//                         check box as "[x] text" or "[ ] text"
//   box [SECONDS]       a message box's "caption | text" (waits for one)
//   answer ID           clicks button ID (IDOK 1, IDCANCEL 2, IDRETRY 4,
//                       IDYES 6, IDNO 7) of the message box
//   click TITLE LABEL   clicks the visible, enabled button whose text (less
//                       its '&') is LABEL; waits until it is enabled
//   type TITLE TEXT     puts TEXT into the first visible edit field
//   close TITLE         closes the window as its close box does
//   gone TITLE          waits until no window has that title
//   suspended PROGRAM   starts PROGRAM suspended, so that it holds its .exe
//                       as a running program does; prints its process id
//   end PID             ends that process
//   run COMMAND_LINE    runs the command line as written, waits for it and
//                       exits with its exit code (as a command line of cmd
//                       would run it, which "wine" cannot pass unquoted)
//   open-with CLASS FILE...
//                       drops the files on the drop target of the class
//                       ({…}) made by its local server, as Explorer's
//                       «Открыть с помощью» does for a selection; exit
//                       status 0 when the target took them as a copy. The
//                       server keeps this process's output: send it to a
//                       file, not to a pipe someone waits on.
//
// Waiting lasts up to 20 s unless told.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>
#include <objbase.h>
#include <oleidl.h>

#include "tests/win/explorer_drop.h"
#include "tests/win/utf8_lines.h"

namespace {

void Print(const std::wstring& line) { testing_support::PrintUtf8Line(line); }

// WM_GETTEXT, which the system carries across processes.
std::wstring TextOf(HWND window) {
  std::wstring text(4096, L'\0');
  const auto length = ::SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return name;
}

bool IsMessageBox(HWND window) { return ClassOf(window) == L"#32770" && ::GetDlgItem(window, 0xFFFF) != nullptr; }

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> windows;
  ::EnumWindows(
      [](HWND window, LPARAM found) -> BOOL {
        if (::IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  return windows;
}

// Every visible control within the window, page dialogs' controls included,
// in the order of the window's tree.
std::vector<HWND> Controls(HWND window) {
  std::vector<HWND> controls;
  ::EnumChildWindows(
      window,
      [](HWND child, LPARAM found) -> BOOL {
        if (::IsWindowVisible(child)) reinterpret_cast<std::vector<HWND>*>(found)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&controls));
  return controls;
}

HWND WaitFor(const std::function<HWND()>& find, int seconds = 20) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (const HWND found = find()) return found;
    ::Sleep(50);
  }
  return nullptr;
}

bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 400; ++i) {
    if (done()) return true;
    ::Sleep(50);
  }
  return false;
}

HWND WindowTitled(const std::wstring& title) {
  for (const HWND window : TopLevelWindows())
    if (!IsMessageBox(window) && TextOf(window).find(title) != std::wstring::npos) return window;
  return nullptr;
}

HWND MessageBoxShown() {
  for (const HWND window : TopLevelWindows())
    if (IsMessageBox(window)) return window;
  return nullptr;
}

std::wstring WithoutAmpersands(std::wstring text) {
  std::erase(text, L'&');
  return text;
}

bool IsCheckBox(HWND control) {
  const auto type = static_cast<DWORD>(::GetWindowLongPtrW(control, GWL_STYLE)) & BS_TYPEMASK;
  return ClassOf(control) == L"Button" && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX);
}

int Show(const std::wstring& title, int seconds) {
  const HWND window = WaitFor([&] { return WindowTitled(title); }, seconds);
  if (window == nullptr) return 1;
  Print(TextOf(window));
  for (const HWND control : Controls(window)) {
    const std::wstring text = TextOf(control);
    if (IsCheckBox(control)) {
      const bool checked = ::SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
      Print((checked ? L"[x] " : L"[ ] ") + WithoutAmpersands(text));
    } else if (!text.empty() && ClassOf(control) != L"#32770") {
      Print(ClassOf(control) + L": " + text);
    }
  }
  return 0;
}

int Box(int seconds) {
  const HWND box = WaitFor(MessageBoxShown, seconds);
  if (box == nullptr) return 1;
  Print(TextOf(box) + L" | " + TextOf(::GetDlgItem(box, 0xFFFF)));
  return 0;
}

int Answer(int id) {
  const HWND box = WaitFor(MessageBoxShown);
  if (box == nullptr || ::GetDlgItem(box, id) == nullptr) return 1;
  ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(box, id)));
  return WaitUntil([box] { return !::IsWindow(box); }) ? 0 : 1;
}

int Click(const std::wstring& title, const std::wstring& label) {
  const HWND button = WaitFor([&]() -> HWND {
    const HWND window = WindowTitled(title);
    if (window == nullptr) return nullptr;
    for (const HWND control : Controls(window))
      if (ClassOf(control) == L"Button" && WithoutAmpersands(TextOf(control)) == label &&
          ::IsWindowEnabled(control))
        return control;
    return nullptr;
  });
  if (button == nullptr) return 1;
  // Posted: a click that opens a modal window would hold a sent message.
  ::PostMessageW(button, BM_CLICK, 0, 0);
  return 0;
}

int Type(const std::wstring& title, const std::wstring& text) {
  const HWND field = WaitFor([&]() -> HWND {
    const HWND window = WindowTitled(title);
    if (window == nullptr) return nullptr;
    for (const HWND control : Controls(window))
      if (ClassOf(control) == L"Edit") return control;
    return nullptr;
  });
  if (field == nullptr) return 1;
  ::SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  return 0;
}

int Close(const std::wstring& title) {
  const HWND window = WaitFor([&] { return WindowTitled(title); });
  if (window == nullptr) return 1;
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  return 0;
}

int Gone(const std::wstring& title) {
  return WaitUntil([&] { return WindowTitled(title) == nullptr; }) ? 0 : 1;
}

int Suspended(const std::wstring& program) {
  std::wstring commandLine = L"\"" + program + L"\"";
  // Without this process's output, which whoever reads it would otherwise
  // wait on for as long as the program is held.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED | DETACHED_PROCESS,
                        nullptr, nullptr, &startup, &process))
    return 1;
  Print(std::to_wstring(process.dwProcessId));
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return 0;
}

int End(DWORD id) {
  const HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
  if (process == nullptr) return 1;
  const bool ended = ::TerminateProcess(process, 1) && ::WaitForSingleObject(process, 20000) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended ? 0 : 1;
}

int Run(std::wstring commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
    return 255;
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 255;
  ::GetExitCodeProcess(process.hProcess, &exitCode);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(exitCode);
}

int OpenWith(const std::wstring& classId, const std::vector<std::wstring>& files) {
  CLSID id{};
  if (FAILED(::CLSIDFromString(classId.c_str(), &id))) return 2;
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IDropTarget* target = nullptr;
  if (FAILED(::CoCreateInstance(id, nullptr, CLSCTX_LOCAL_SERVER, IID_PPV_ARGS(&target)))) return 1;
  auto* selection = new testing_support::TSelection(testing_support::SelectionForm::FileList, files);
  DWORD entered = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  DWORD dropped = entered;
  const bool taken = target->DragEnter(selection, 0, POINTL{}, &entered) == S_OK && entered == DROPEFFECT_COPY &&
                     target->Drop(selection, 0, POINTL{}, &dropped) == S_OK && dropped == DROPEFFECT_COPY;
  selection->Release();
  target->Release();
  ::CoUninitialize();
  return taken ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::vector<std::wstring> args(argv + 1, argv + argc);
  const auto is = [&](const wchar_t* command, std::size_t count) {
    return args.size() == count + 1 && args[0] == command;
  };
  if (is(L"show", 1)) return Show(args[1], 20);
  if (is(L"show", 2)) return Show(args[1], std::wcstol(args[2].c_str(), nullptr, 10));
  if (is(L"box", 0)) return Box(20);
  if (is(L"box", 1)) return Box(std::wcstol(args[1].c_str(), nullptr, 10));
  if (is(L"answer", 1)) return Answer(std::wcstol(args[1].c_str(), nullptr, 10));
  if (is(L"click", 2)) return Click(args[1], args[2]);
  if (is(L"type", 2)) return Type(args[1], args[2]);
  if (is(L"close", 1)) return Close(args[1]);
  if (is(L"gone", 1)) return Gone(args[1]);
  if (is(L"suspended", 1)) return Suspended(args[1]);
  if (is(L"run", 1)) return Run(args[1]);
  if (is(L"end", 1)) return End(static_cast<DWORD>(std::wcstoul(args[1].c_str(), nullptr, 10)));
  if (args.size() >= 3 && args[0] == L"open-with") return OpenWith(args[1], {args.begin() + 2, args.end()});
  Print(L"usage: window_driver show|box|answer|click|type|close|gone|suspended|end|run|open-with ...");
  return 2;
}
