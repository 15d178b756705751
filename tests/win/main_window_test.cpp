#include "win/main_window.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>
#include <dlgs.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <oleacc.h>
#include <windows.h>

#include "engine/errors.h"
#include "tests/support/temp_folder.h"
#include "tests/win/dialog_watcher.h"
#include "tests/win/explorer_drop.h"
#include "win/application.h"
#include "win/open_dialog.h"

namespace {

using testing_support::DialogWatcher;
using testing_support::MakeDrop;
using testing_support::NameField;
using testing_support::ProcessWaiting;
using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::TextOf;
using testing_support::Utf8Path;
using win::TForm1;
using Seen = std::vector<std::wstring>;

// The folder's path as the window shows it: UTF-16.
std::wstring WidePath(const std::string& utf8) { return Utf8Path(utf8).wstring(); }

RECT ClientBoundsOf(HWND control) {
  RECT bounds{};
  ::GetWindowRect(control, &bounds);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(control), reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

// A control's place in its window: left, top, right, bottom.
void ExpectBounds(HWND control, const RECT& expected) {
  const RECT bounds = ClientBoundsOf(control);
  EXPECT_EQ((std::vector<LONG>{bounds.left, bounds.top, bounds.right, bounds.bottom}),
            (std::vector<LONG>{expected.left, expected.top, expected.right, expected.bottom}));
}

bool HasBusyPointer(TForm1& form) {
  const LRESULT taken = ::SendMessageW(form.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(form.Edit1),
                                       MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  return taken != 0 && ::GetCursor() == ::LoadCursorW(nullptr, IDC_WAIT);
}

// What a screen reader gets of a window: the name, role and value of the
// accessible object that AccessibleObjectFromWindow hands over.
struct Accessible {
  std::wstring name;
  LONG role = 0;
  std::wstring value;
  std::wstring description;
};

Accessible AccessibleOf(HWND window) {
  Accessible found;
  IAccessible* object = nullptr;
  if (FAILED(::AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&object))))
    return found;
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR text = nullptr;
  if (object->get_accName(self, &text) == S_OK && text != nullptr) found.name = text;
  ::SysFreeString(text);
  text = nullptr;
  VARIANT role{};
  if (SUCCEEDED(object->get_accRole(self, &role)) && role.vt == VT_I4) found.role = role.lVal;
  if (object->get_accValue(self, &text) == S_OK && text != nullptr) found.value = text;
  ::SysFreeString(text);
  text = nullptr;
  if (object->get_accDescription(self, &text) == S_OK && text != nullptr) found.description = text;
  ::SysFreeString(text);
  object->Release();
  return found;
}

// A key going down or up as the keyboard sends it, to the window that has
// the focus.
void SendKey(WORD key, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  ASSERT_EQ(::SendInput(1, &input, sizeof input), 1u);
}

// Hands what comes in to the window for a while, as the program's message
// loop does.
void RunTheProgramsLoop(TForm1& form, DWORD milliseconds) {
  const DWORD end = ::GetTickCount() + milliseconds;
  for (DWORD now = ::GetTickCount(); static_cast<LONG>(end - now) > 0; now = ::GetTickCount()) {
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (form.TakeDialogMessage(message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
  }
}

// A key pressed in the focused control, handed to the window as its loop
// hands it over.
void PressKey(TForm1& form, WPARAM key) {
  MSG message{};
  message.hwnd = ::GetFocus();
  message.message = WM_KEYDOWN;
  message.wParam = key;
  EXPECT_TRUE(form.TakeDialogMessage(message));
  ProcessWaiting();
}

// A shown window with a file to convert, and a convert click that the test
// watches from inside the run's boxes.
struct Window {
  TempFolder folder;
  TForm1 form;

  Window() {
    ::ShowWindow(form.Handle(), SW_SHOW);
    ::SetForegroundWindow(form.Handle());
    ProcessWaiting();
  }
  void Type(const std::wstring& text) { ::SetWindowTextW(form.Edit1, text.c_str()); }
  void ClickConvert() { ::SendMessageW(form.Button2, BM_CLICK, 0, 0); }
};

TEST(TForm1, StartsIdleWithItsTextsAndLayout) {
  Window window;
  TForm1& form = window.form;
  EXPECT_EQ(TextOf(form.Handle()), L"Конвертор текста v2.0");
  RECT outer{};
  ::GetWindowRect(form.Handle(), &outer);
  EXPECT_EQ(outer.left, 159);
  EXPECT_EQ(outer.top, 222);
  RECT client{};
  ::GetClientRect(form.Handle(), &client);
  EXPECT_EQ(client.right, 287);
  EXPECT_EQ(client.bottom, 139);
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(form.Handle(), GWL_STYLE));
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
  EXPECT_NE(style & WS_SYSMENU, 0u);

  struct {
    const char* name;
    HWND control;
    RECT bounds;
    std::wstring text;
  } const controls[] = {
      {"Image1", form.Image1, {12, 67, 117, 101}, L""},
      {"progressbar", form.progressbar->Handle(), {8, 112, 281, 132}, L""},
      {"Edit1", form.Edit1, {8, 32, 249, 56}, L""},
      {"Button1", form.Button1, {258, 32, 281, 55}, L".."},
      {"Button2", form.Button2, {144, 66, 281, 99}, L"Конвертировать"},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    ExpectBounds(c.control, c.bounds);
    EXPECT_EQ(TextOf(c.control), c.text);
    EXPECT_TRUE(::IsWindowVisible(c.control));
    EXPECT_TRUE(::IsWindowEnabled(c.control));
  }
  EXPECT_EQ(TextOf(form.Label1), L"Выберите текстовый файл:");
  EXPECT_EQ(ClientBoundsOf(form.Label1).left, 8);
  EXPECT_EQ(ClientBoundsOf(form.Label1).top, 10);
  EXPECT_FALSE(::IsWindowVisible(form.Memo1));
  EXPECT_EQ(::GetFocus(), form.Edit1);
  EXPECT_EQ(form.progressbar->Progress(), 0);
  EXPECT_FALSE(HasBusyPointer(form));
}

// The pixel size of a bitmap or of an icon's picture.
SIZE PictureSize(HBITMAP picture) {
  BITMAP bitmap{};
  ::GetObjectW(picture, sizeof bitmap, &bitmap);
  return {bitmap.bmWidth, bitmap.bmHeight};
}
SIZE PictureSize(HICON icon) {
  ICONINFO info{};
  if (!::GetIconInfo(icon, &info)) return {};
  const SIZE size = PictureSize(info.hbmColor);
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  return size;
}

// At 144 dots per inch, every position and size of the window is 1.5 times
// its size at 96, halves rounded up: controls, fonts, the logo and the small
// icon (24 pixels, not 16).
void ExpectLayoutAt144(TForm1& form) {
  struct {
    const char* name;
    HWND control;
    RECT bounds;
  } const controls[] = {
      {"Edit1", form.Edit1, {12, 48, 374, 84}},
      {"Button1", form.Button1, {387, 48, 422, 83}},
      {"Button2", form.Button2, {216, 99, 422, 149}},
      {"progressbar", form.progressbar->Handle(), {12, 168, 422, 198}},
      {"Image1", form.Image1, {18, 101, 176, 152}},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    ExpectBounds(c.control, c.bounds);
  }
  LOGFONTW font{};
  ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(form.Button2, WM_GETFONT, 0, 0)), sizeof font, &font);
  EXPECT_EQ(font.lfHeight, -24);
  const SIZE logo = PictureSize(reinterpret_cast<HBITMAP>(::SendMessageW(form.Image1, STM_GETIMAGE, IMAGE_BITMAP, 0)));
  EXPECT_EQ((std::vector<LONG>{logo.cx, logo.cy}), (std::vector<LONG>{158, 51}));
  const SIZE icon = PictureSize(reinterpret_cast<HICON>(::SendMessageW(form.Handle(), WM_GETICON, ICON_SMALL, 0)));
  EXPECT_EQ(icon.cx, 24);
}

// Moved to a monitor of 144 dots per inch, the window grows by half, to the
// size the system suggests.
TEST(TForm1, ScalesToTheMonitorsResolution) {
  Window window;
  TForm1& form = window.form;
  RECT suggested{159, 222, 159 + 450, 222 + 250};
  ::SendMessageW(form.Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  ExpectLayoutAt144(form);
  RECT outer{};
  ::GetWindowRect(form.Handle(), &outer);
  EXPECT_EQ(outer.right - outer.left, 450) << "the size the system suggested";
}

// Made on a monitor of 144 dots per inch: the client area too is 1.5 times
// its size. Run by win.main_window_at_144_dpi, which sets Wine's resolution and
// ULVAR_EXPECTED_DPI; skipped without them.
TEST(TForm1At144Dpi, ScalesEverythingAtItsMaking) {
  const char* expected = std::getenv("ULVAR_EXPECTED_DPI");
  if (expected == nullptr) GTEST_SKIP() << "run at 144 dots per inch by win.main_window_at_144_dpi";
  ASSERT_EQ(::GetDpiForSystem(), static_cast<UINT>(std::atoi(expected)));
  ASSERT_EQ(::GetDpiForWindow(::GetDesktopWindow()), 144u);
  Window window;
  TForm1& form = window.form;
  ExpectLayoutAt144(form);
  RECT client{};
  ::GetClientRect(form.Handle(), &client);
  EXPECT_EQ((std::vector<LONG>{client.right, client.bottom}), (std::vector<LONG>{431, 209}));
}

// One file is taken into the field; several, or a folder, are a batch
// (tests/win/batch_window_test.cpp), which leaves the field alone: here the
// question is declined, and an empty folder gives nothing to convert.
TEST(TForm1, TakesOneDroppedFileAndLeavesSeveralToABatch) {
  struct Case {
    const char* name;
    std::vector<std::string> dropped;  // names in the folder
    std::wstring edit1;                // <book> for the present file's path
    Seen boxes;
  };
  const Case cases[] = {
      {"one file", {"book.txt"}, L"<book>", {}},
      {"two files", {"book.txt", "other.txt"}, L"typed", {L"Ulvar | other icon | Конвертировать 2 файла из папки «<name>»?"}},
      {"an empty folder", {"folder"}, L"typed", {L"Ulvar | other icon | Файлов для конвертации не найдено"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Window window;
    const std::string book = window.folder.Write("book.txt", "x");
    window.folder.Write("other.txt", "y");
    std::filesystem::create_directory(Utf8Path(window.folder.File("folder")));
    window.Type(L"typed");
    std::vector<std::wstring> names;
    for (const auto& name : c.dropped) names.push_back(WidePath(window.folder.File(name)));
    DialogWatcher watcher;
    watcher.Then([](HWND box) { DialogWatcher::Click(box, ::GetDlgItem(box, IDNO) != nullptr ? IDNO : IDOK); });
    ::SendMessageW(window.form.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(names)), 0);
    ProcessWaiting();

    const std::wstring edit1 = c.edit1 == L"<book>" ? WidePath(book) : c.edit1;
    EXPECT_EQ(TextOf(window.form.Edit1), edit1);
    Seen boxes = c.boxes;
    for (auto& box : boxes) {
      if (const auto at = box.find(L"<name>"); at != std::wstring::npos)
        box.replace(at, 6, window.folder.Path().filename().wstring());
    }
    EXPECT_EQ(watcher.seen, boxes);
    EXPECT_EQ(testing_support::ListFolder(window.folder.Path()), "book.txt folder other.txt") << "nothing converted";
  }
}

TEST(TForm1, IgnoresADropDuringARun) {
  Window window;
  const std::string input = window.folder.Write("book.txt", std::string(100, 'a'));
  const std::string other = window.folder.Write("other.txt", "x");
  window.Type(WidePath(input));
  // Taken by the run's first ProcessEvents.
  ::PostMessageW(window.form.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({WidePath(other)})), 0);
  DialogWatcher watcher;
  window.ClickConvert();
  EXPECT_EQ(TextOf(window.form.Edit1), WidePath(input));
  EXPECT_EQ(watcher.seen.size(), 1u) << "the run's own box only";
}

// Files dropped on any control are the field's, as when dropped on the
// window: the system hands a drop to the control under the pointer that
// accepts files.
TEST(TForm1, TakesADropOnAnyOfItsControls) {
  Window window;
  TForm1& form = window.form;
  const struct {
    const char* name;
    HWND control;
  } controls[] = {
      {"Label1", form.Label1}, {"Image1", form.Image1}, {"progressbar", form.progressbar->Handle()},
      {"Edit1", form.Edit1},   {"Button1", form.Button1}, {"Button2", form.Button2},
      {"Form1", form.Handle()},
  };
  DialogWatcher watcher;
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    const std::string file = window.folder.Write(std::string(c.name) + ".txt", "x");
    ::SendMessageW(c.control, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({WidePath(file)})), 0);
    EXPECT_EQ(TextOf(form.Edit1), WidePath(file));
  }
  EXPECT_EQ(watcher.seen, Seen{});
}

// Enter in the field, sent as the keyboard sends it and handed over by the
// program's loop, converts as "Конвертировать" does: once a press, not
// again for the repeats of a held key (here the key is still down, and
// repeating, when the box it opened is closed).
TEST(TForm1, EnterInTheFieldConvertsOncePerPress) {
  Window window;
  TForm1& form = window.form;
  const std::wstring input = WidePath(window.folder.File("none.txt"));
  window.Type(input);
  ::SetFocus(form.Edit1);
  DialogWatcher watcher;
  const Seen missing{L"Ошибка | error | Файл " + input + L" не найден!\nФайла с таким именем в папке нет."};

  SendKey(VK_RETURN, true);
  RunTheProgramsLoop(form, 300);
  EXPECT_EQ(watcher.seen, missing);
  // Wine takes the keys' state from the X server when the focus comes back
  // from the box, and the X server never saw this key: it is then up to the
  // system, and whether that happens before or after the run looks is a race.
  // A key the user holds is down in the X server too and stays so.
  if (::GetAsyncKeyState(VK_RETURN) < 0) {
    SendKey(VK_RETURN, true);
    RunTheProgramsLoop(form, 300);
    EXPECT_EQ(watcher.seen, missing) << "a held key";
  } else {
    std::cout << "The display let go of the key the test holds: the held key is not tried.\n";
  }
  SendKey(VK_RETURN, false);
  // Under Wine a program of another test, starting meanwhile on the same
  // desktop, may take the activation as the box closes; the keys would then
  // go to it. The press is the user's, at the window.
  if (::GetFocus() == nullptr) {
    ::SetForegroundWindow(form.Handle());
    ::SetFocus(form.Edit1);
  }
  SendKey(VK_RETURN, true);
  SendKey(VK_RETURN, false);
  RunTheProgramsLoop(form, 300);
  EXPECT_EQ(watcher.seen.size(), 2u) << "another press";
  EXPECT_EQ(::GetFocus(), form.Edit1);
}

// Enter in the field again during the run it started (taken while the run
// handles waiting events) starts no second run inside it. A click on
// "Конвертировать" would take the focus from the field.
TEST(TForm1, EnterInTheFieldWaitsForTheRun) {
  Window window;
  TForm1& form = window.form;
  const std::string input = window.folder.Write("book.txt", std::string(1'000, 'a'));
  window.Type(WidePath(input));
  ::SetFocus(form.Edit1);
  DialogWatcher watcher;
  for (int press = 0; press < 2; ++press) {
    SendKey(VK_RETURN, true);
    SendKey(VK_RETURN, false);
  }
  RunTheProgramsLoop(form, 500);
  EXPECT_EQ(watcher.seen,
            Seen{L"Ulvar | information | Файл успешно конвертирован в " + WidePath(window.folder.File("book_converted.txt"))});
}

// A path pasted as a file manager gives it names the file it was copied
// from, and the field shows the path taken; a text that names no file
// either way is refused as typed.
TEST(TForm1, ConvertsAPastedPathAsMeant) {
  struct Case {
    const char* name;
    std::wstring field;   // <dir> for the folder, <uri> for it as a file URI's path
    std::wstring shown;   // in the field afterwards
    std::wstring box;
  } const cases[] = {
      {"as typed", L"<dir>\\книга 1.txt", L"<dir>\\книга 1.txt", L"Ulvar | information | Файл успешно конвертирован в <dir>\\книга 1_converted.txt"},
      {"Explorer's quotes", L"\"<dir>\\книга 1.txt\"", L"<dir>\\книга 1.txt",
       L"Ulvar | information | Файл успешно конвертирован в <dir>\\книга 1_converted.txt"},
      {"white space around", L" \t<dir>\\книга 1.txt  ", L"<dir>\\книга 1.txt",
       L"Ulvar | information | Файл успешно конвертирован в <dir>\\книга 1_converted.txt"},
      {"a file URI", L"file:///<uri>/%D0%BA%D0%BD%D0%B8%D0%B3%D0%B0%201.txt", L"<dir>\\книга 1.txt",
       L"Ulvar | information | Файл успешно конвертирован в <dir>\\книга 1_converted.txt"},
      {"no such file", L"\"<dir>\\none.txt\"", L"\"<dir>\\none.txt\"",
       L"Ошибка | error | Файл \"<dir>\\none.txt\" не найден!\nТакое имя файла недопустимо."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Window window;
    window.folder.Write("книга 1.txt", "abcdefgh");
    std::wstring dir = WidePath(window.folder.File(""));
    dir.pop_back();
    std::wstring uri = dir;
    std::replace(uri.begin(), uri.end(), L'\\', L'/');
    const auto expand = [&](std::wstring text) {
      for (const auto& [token, value] : {std::pair{std::wstring(L"<dir>"), dir}, std::pair{std::wstring(L"<uri>"), uri}}) {
        for (auto at = text.find(token); at != std::wstring::npos; at = text.find(token)) text.replace(at, token.size(), value);
      }
      return text;
    };
    window.Type(expand(c.field));
    DialogWatcher watcher;
    window.ClickConvert();
    EXPECT_EQ(watcher.seen, Seen{expand(c.box)});
    EXPECT_EQ(TextOf(window.form.Edit1), expand(c.shown));
  }
}

// An escaped separator in a pasted file URI belongs to one name, which no
// file can have: "sub%5C..%5Cbook.txt" is not book.txt beside sub, and the
// box says the file is not found. The box breaks the long path over lines.
TEST(TForm1, RefusesAFileUriWithAnEscapedSeparator) {
  for (const std::wstring escape : {L"%5C", L"%2F"}) {
    SCOPED_TRACE(std::string(escape.begin(), escape.end()));
    Window window;
    window.folder.Write("book.txt", "abcdefgh");
    std::filesystem::create_directory(window.folder.Path() / "sub");
    std::wstring uri = WidePath(window.folder.File("sub"));
    std::replace(uri.begin(), uri.end(), L'\\', L'/');
    uri = L"file:///" + uri + escape + L".." + escape + L"book.txt";
    window.Type(uri);
    std::wstring text;
    DialogWatcher watcher;
    watcher.Then([&](HWND dialog) {
      text = TextOf(::GetDlgItem(dialog, 0xFFFF));
      DialogWatcher::Click(dialog, IDOK);
    });
    window.ClickConvert();
    text.erase(std::remove(text.begin(), text.end(), L'\n'), text.end());
    EXPECT_EQ(text, L"Файл " + uri + L" не найден!" + L"Такое имя файла недопустимо.");
    EXPECT_EQ(TextOf(window.form.Edit1), uri);
    EXPECT_FALSE(std::filesystem::exists(window.folder.Path() / "book_converted.txt"));
  }
}

// What a screen reader reads of each control: a Russian name, the field's
// from its label, and a role; the gauge's percentage as its value.
TEST(TForm1, ScreenReadersGetEachControlsRoleAndRussianName) {
  Window window;
  TForm1& form = window.form;
  window.Type(L"C:\\книга.txt");
  const struct {
    const char* name;
    HWND control;
    std::wstring accessibleName;
    LONG role;
    std::wstring value;
  } controls[] = {
      {"Label1", form.Label1, L"Выберите текстовый файл:", ROLE_SYSTEM_STATICTEXT, L""},
      {"Edit1", form.Edit1, L"Выберите текстовый файл:", ROLE_SYSTEM_TEXT, L"C:\\книга.txt"},
      {"Button1", form.Button1, L"Выбрать файл…", ROLE_SYSTEM_PUSHBUTTON, L""},
      {"Button2", form.Button2, L"Конвертировать", ROLE_SYSTEM_PUSHBUTTON, L""},
      {"progressbar", form.progressbar->Handle(), L"Ход конвертации", ROLE_SYSTEM_PROGRESSBAR, L"0%"},
      {"Image1", form.Image1, L"Логотип Ulvar", ROLE_SYSTEM_GRAPHIC, L""},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    const Accessible found = AccessibleOf(c.control);
    EXPECT_EQ(found.name, c.accessibleName);
    EXPECT_EQ(found.role, c.role);
    EXPECT_EQ(found.value, c.value);
  }
  EXPECT_EQ(AccessibleOf(form.Button1).description, L"Открывает окно выбора текстового файла для конвертации");
  EXPECT_EQ(TextOf(form.Button1), L"..") << "the caption stays";
}

// A box's text reaches a screen reader as the program wrote it: without the
// line breaks that keep a long path within the screen, and with its "&".
TEST(TForm1, ScreenReadersReadABoxsTextAsWritten) {
  for (const std::string& name : {std::string("book"), std::string(200, 'x'), std::string("Tom & Jerry")}) {
    SCOPED_TRACE(name.substr(0, 12));
    Window window;
    const std::wstring input = WidePath(window.folder.File(name + ".txt"));
    window.Type(input);
    Accessible text;
    DialogWatcher watcher;
    watcher.Then([&](HWND box) {
      text = AccessibleOf(::GetDlgItem(box, 0xFFFF));
      DialogWatcher::Click(box, IDOK);
    });
    window.ClickConvert();
    EXPECT_EQ(text.name, L"Файл " + input + L" не найден!\nФайла с таким именем в папке нет.");
    EXPECT_EQ(text.role, ROLE_SYSTEM_STATICTEXT);
  }
}

// The keyboard, as the program's message loop hands it to the window: Tab
// goes Edit1, "..", "Конвертировать" and round again (the hidden memo is
// skipped); Enter clicks the focused button.
TEST(TForm1, TabMovesTheFocusAndEnterClicksTheFocusedButton) {
  Window window;
  TForm1& form = window.form;
  const auto press = [&form](WPARAM key) { PressKey(form, key); };
  ::SetFocus(form.Edit1);
  const HWND expected[] = {form.Button1, form.Button2, form.Edit1};
  for (const HWND control : expected) {
    press(VK_TAB);
    EXPECT_EQ(::GetFocus(), control);
  }
  press(VK_TAB);
  press(VK_TAB);
  ASSERT_EQ(::GetFocus(), form.Button2);
  DialogWatcher watcher;
  press(VK_RETURN);
  EXPECT_EQ(watcher.seen,
            Seen{L"Ошибка | error | Файл  не найден!\nВведите путь к файлу или выберите файл кнопкой «..»."});
}

// The manifest asks for today's controls, version 6, which Windows keeps in
// its side-by-side store (version 5 lies in system32), and for scaling per
// monitor.
TEST(TForm1, RunsWithCommonControls6AndPerMonitorScaling) {
  wchar_t controls[MAX_PATH] = {};
  ASSERT_NE(::GetModuleFileNameW(::GetModuleHandleW(L"comctl32.dll"), controls, MAX_PATH), 0u);
  std::wstring path = controls;
  for (wchar_t& c : path) c = static_cast<wchar_t>(::towlower(c));
  EXPECT_NE(path.find(L"\\winsxs\\"), std::wstring::npos) << path;
  EXPECT_EQ(::GetAwarenessFromDpiAwarenessContext(::GetThreadDpiAwarenessContext()), DPI_AWARENESS_PER_MONITOR_AWARE);
}

// The program icon at the sizes the title bar, the task bar and Explorer ask
// for, each drawn at its own size, not scaled from another.
TEST(TForm1, ShowsTheProgramIconAtEverySize) {
  Window window;
  EXPECT_NE(::GetClassLongPtrW(window.form.Handle(), GCLP_HICON), 0u);
  EXPECT_NE(::GetClassLongPtrW(window.form.Handle(), GCLP_HICONSM), 0u);
  for (const int size : {16, 24, 32, 48, 256}) {
    SCOPED_TRACE(size);
    const HMODULE module = ::GetModuleHandleW(nullptr);
    const int id = ::LookupIconIdFromDirectoryEx(
        static_cast<BYTE*>(::LockResource(::LoadResource(
            module, ::FindResourceW(module, L"MAINICON", MAKEINTRESOURCEW(14))))),  // RT_GROUP_ICON
        TRUE, size, size, LR_DEFAULTCOLOR);
    const HRSRC image = ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));  // RT_ICON
    ASSERT_NE(image, nullptr);
    const HICON icon = ::CreateIconFromResourceEx(static_cast<BYTE*>(::LockResource(::LoadResource(module, image))),
                                                  ::SizeofResource(module, image), TRUE, 0x00030000, 0, 0,
                                                  LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(::GetIconInfo(icon, &info));
    BITMAP picture{};
    ::GetObjectW(info.hbmColor, sizeof picture, &picture);
    EXPECT_EQ(picture.bmWidth, size);
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    ::DestroyIcon(icon);
  }
}

TEST(TForm1, ConvertsThroughAClickAndReportsInABox) {
  Window window;
  TForm1& form = window.form;
  // 118 characters and the CR LF the line list adds: progress at 42 and 83.
  const std::string input = window.folder.Write("book.txt", std::string(118, 'a'));
  window.Type(WidePath(input));
  struct {
    bool buttonsEnabled = true;
    int progress = -1;
    bool busyPointer = false;
  } duringBox;
  DialogWatcher watcher;
  watcher.onBox = [&] {
    duringBox.buttonsEnabled = ::IsWindowEnabled(form.Button1) || ::IsWindowEnabled(form.Button2);
    duringBox.progress = form.progressbar->Progress();
    duringBox.busyPointer = HasBusyPointer(form);
  };
  window.ClickConvert();

  const std::string output = window.folder.File("book_converted.txt");
  EXPECT_EQ(watcher.seen, Seen{L"Ulvar | information | Файл успешно конвертирован в " + WidePath(output)});
  EXPECT_EQ(ReadBytes(output), std::string(118, 'a') + "  \r\n");
  EXPECT_FALSE(duringBox.buttonsEnabled);
  EXPECT_EQ(duringBox.progress, 83);
  EXPECT_TRUE(duringBox.busyPointer);
  EXPECT_TRUE(::IsWindowEnabled(form.Button1));
  EXPECT_TRUE(::IsWindowEnabled(form.Button2));
  EXPECT_EQ(form.progressbar->Progress(), 0);
  EXPECT_FALSE(HasBusyPointer(form));
}

TEST(TForm1, ShowsTheRunsRefusalsAndFailures) {
  // «Привет, мир! Как дела?» in KOI8-R.
  const std::string koi8 = "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2! \xEB\xC1\xCB \xC4\xC5\xCC\xC1?";
  struct Case {
    const char* name;
    std::string file;
    std::string content;
    std::string blocker;  // a folder of this name is made first
    std::wstring box;     // with <in> and <out> for the paths
  } const cases[] = {
      // A path where no file is, and a file or stream failure, say why on
      // their second line.
      {"missing file", "", "", "", L"Ошибка | error | Файл <in> не найден!\nФайла с таким именем в папке нет."},
      {"a folder typed", "", "", "book.txt", L"Ошибка | error | Файл <in> не найден!\nЭто имя папки, а не файла."},
      {"output exists", "book.txt", "abcdefgh", "", L"Ошибка | error | Файл <out> уже существует!"},
      // A refusal says why on its second line.
      {"KOI8-R", "book.txt", koi8, "", L"Ошибка | error | Неизвестный формат файла!\nФормат KOI-8 программой не поддерживается"},
      // «запись» in KOI8-R, all small: as Windows-1251 it is «ЪБРЙУШ», and
      // nothing tells which.
      {"mostly Latin with a small KOI8-R word", "book.txt", "// TODO: rename to \xDA\xC1\xD0\xC9\xD3\xD8 before the program exits, then return zero.",
       "", L"Ошибка | error | Неизвестный формат файла!\nРусского текста слишком мало, чтобы отличить KOI-8 от Windows-1251"},
      {"too small", "book.txt", "abc", "", L"Ошибка | error | Неизвестный формат файла!\nОшибка: файл слишком малый!"},
      {"a folder in place of the output", "book.txt", "abcdefgh", "book_converted.txt",
       L"Ulvar конвертер | no icon | Ошибка: Cannot create file <out>\nЭто имя папки, а не файла."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Window window;
    const std::string input = window.folder.File("book.txt");
    const std::string output = window.folder.File("book_converted.txt");
    if (!c.file.empty()) window.folder.Write(c.file, c.content);
    if (std::string(c.name) == "output exists") window.folder.Write("book_converted.txt", "older");
    if (!c.blocker.empty()) std::filesystem::create_directory(Utf8Path(window.folder.File(c.blocker)));
    window.Type(WidePath(input));
    DialogWatcher watcher;
    window.ClickConvert();

    std::wstring expected = c.box;
    for (const auto& [token, path] : {std::pair{std::wstring(L"<in>"), input}, std::pair{std::wstring(L"<out>"), output}}) {
      if (const auto at = expected.find(token); at != std::wstring::npos) expected.replace(at, token.size(), WidePath(path));
    }
    EXPECT_EQ(watcher.seen, Seen{expected});
    EXPECT_TRUE(::IsWindowEnabled(window.form.Button2));
  }
}

// Enter on "Конвертировать" starts a run; whichever box it shows, before the
// run or while busy, the button has the focus again afterwards, so that
// Enter and Space go on working without a click.
TEST(TForm1, KeepsTheFocusOnTheButtonAfterEachKindOfBox) {
  // «Привет, мир! Как дела?» in KOI8-R.
  const std::string koi8 = "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2! \xEB\xC1\xCB \xC4\xC5\xCC\xC1?";
  struct Case {
    const char* name;
    std::string content;  // of book.txt; none when empty
    std::string blocker;  // "file" or "folder" under the output's name
    std::wstring caption;
  } const cases[] = {
      {"converted", "abcdefgh", "", L"Ulvar"},
      {"unknown format", koi8, "", L"Ошибка"},
      {"notice of a failure", "abcdefgh", "folder", L"Ulvar конвертер"},
      {"missing file", "", "", L"Ошибка"},
      {"output exists", "abcdefgh", "file", L"Ошибка"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Window window;
    TForm1& form = window.form;
    const std::string input = window.folder.File("book.txt");
    if (!c.content.empty()) window.folder.Write("book.txt", c.content);
    if (c.blocker == "file") window.folder.Write("book_converted.txt", "older");
    if (c.blocker == "folder") std::filesystem::create_directory(Utf8Path(window.folder.File("book_converted.txt")));
    window.Type(WidePath(input));
    DialogWatcher watcher;
    // Keys as the program's loop hands them to the window: to the control
    // that has the focus.
    const auto press = [&](WPARAM key) {
      MSG message{};
      message.hwnd = ::GetFocus();
      message.message = WM_KEYDOWN;
      message.wParam = key;
      form.TakeDialogMessage(message);
      ProcessWaiting();
    };
    ::SetFocus(form.Edit1);
    press(VK_TAB);
    press(VK_TAB);
    ASSERT_EQ(::GetFocus(), form.Button2);
    press(VK_RETURN);
    ASSERT_EQ(watcher.seen.size(), 1u);
    EXPECT_EQ(watcher.seen[0].substr(0, c.caption.size() + 3), c.caption + L" | ");
    EXPECT_EQ(::GetFocus(), form.Button2);
    press(VK_RETURN);
    EXPECT_EQ(watcher.seen.size(), 2u) << "Enter starts another run";
  }
}

// The dialog leaves the program's current directory as it was: a relative
// name typed afterwards names a file there, not in the dialog's folder.
TEST(TForm1, OpenDialogKeepsTheCurrentDirectory) {
  Window window;
  const std::string present = window.folder.Write("book.txt", "x");
  std::wstring before(MAX_PATH, L'\0');
  before.resize(::GetCurrentDirectoryW(MAX_PATH, before.data()));
  ASSERT_NE(before + L"\\book.txt", WidePath(present));
  DialogWatcher watcher;
  watcher.Then([&](HWND dialog) {
    const HWND field = NameField(dialog);
    // Into the file's folder first, as a user goes there, then the file.
    ::SetWindowTextW(field, WidePath(window.folder.File("")).c_str());
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
    ::SetWindowTextW(field, L"book.txt");
    DialogWatcher::Click(dialog, IDOK);
  });
  ::SendMessageW(window.form.Button1, BM_CLICK, 0, 0);
  ASSERT_EQ(TextOf(window.form.Edit1), WidePath(present));
  std::wstring after(MAX_PATH, L'\0');
  after.resize(::GetCurrentDirectoryW(MAX_PATH, after.data()));
  EXPECT_EQ(after, before);
}

// A long path without spaces is broken over lines within the screen, the
// whole of it shown; a short one stays on its line.
TEST(TForm1, BoxesKeepLongPathsWithinTheScreen) {
  for (const std::size_t length : {std::size_t{8}, std::size_t{200}}) {
    SCOPED_TRACE(length);
    Window window;
    const std::wstring input = WidePath(window.folder.File(std::string(length, 'x') + ".txt"));
    window.Type(input);
    RECT box{};
    RECT area{};
    std::wstring text;
    DialogWatcher watcher;
    watcher.Then([&](HWND dialog) {
      ::GetWindowRect(dialog, &box);
      MONITORINFO monitor{};
      monitor.cbSize = sizeof monitor;
      ::GetMonitorInfoW(::MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor);
      area = monitor.rcWork;
      text = TextOf(::GetDlgItem(dialog, 0xFFFF));
      DialogWatcher::Click(dialog, IDOK);
    });
    window.ClickConvert();
    EXPECT_GE(box.left, area.left);
    EXPECT_LE(box.right, area.right);
    // Beyond the one before the cause's line.
    const std::size_t breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), L'\n'));
    EXPECT_EQ(breaks > 1, length > 8);
    text.erase(std::remove(text.begin(), text.end(), L'\n'), text.end());
    EXPECT_EQ(text, L"Файл " + input + L" не найден!" + L"Файла с таким именем в папке нет.");
  }
}

// Lines a box's text takes beyond those of its first line, wrapped as the
// box wraps it.
int LinesBelowTheFirst(HWND box) {
  const HWND text = ::GetDlgItem(box, 0xFFFF);
  const std::wstring shown = testing_support::TextOf(text);
  RECT whole{};
  ::GetClientRect(text, &whole);
  const HDC context = ::GetDC(text);
  const HGDIOBJ before = ::SelectObject(context, reinterpret_cast<HFONT>(::SendMessageW(text, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(context, &metrics);
  RECT first{0, 0, whole.right, 0};
  ::DrawTextW(context, shown.c_str(), static_cast<int>(shown.find(L'\n') == std::wstring::npos ? shown.size() : shown.find(L'\n')),
              &first, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  ::SelectObject(context, before);
  ::ReleaseDC(text, context);
  return (whole.bottom - first.bottom + metrics.tmHeight / 2) / metrics.tmHeight;
}

// The plain notice of a stream failure shows its cause on a line of its own.
TEST(TForm1, NoticeShowsTheCauseBelowTheMessage) {
  Window window;
  const std::string input = window.folder.Write("book.txt", "abcdefgh");
  std::filesystem::create_directory(Utf8Path(window.folder.File("book_converted.txt")));
  window.Type(WidePath(input));
  DialogWatcher watcher;
  int linesBelowTheFirst = -1;
  watcher.Then([&linesBelowTheFirst](HWND box) {
    linesBelowTheFirst = LinesBelowTheFirst(box);
    DialogWatcher::Click(box, IDOK);
  });
  window.ClickConvert();
  EXPECT_EQ(watcher.seen, Seen{L"Ulvar конвертер | no icon | Ошибка: Cannot create file " +
                               WidePath(window.folder.File("book_converted.txt")) + L"\nЭто имя папки, а не файла."});
  EXPECT_GT(linesBelowTheFirst, 0);
}

// A success whose text lost characters says how many, on a line of the box
// of its own; one that lost none says nothing more.
TEST(TForm1, SuccessSaysHowManyCharactersBecameQuestionMarks) {
  struct {
    const char* name;
    std::string content;
    std::wstring second;
  } const cases[] = {
      {"Greek and an emoji", "\xEF\xBB\xBF\xD0\x9F \xCE\xB1\xCE\xB2 \xF0\x9F\x98\x80?",
       L"\nСимволов без соответствия в Windows-1251: 3 (заменены на «?»)."},
      {"nothing replaced", "\xEF\xBB\xBF\xD0\x9F\xD1\x80? ok", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Window window;
    const std::string input = window.folder.Write("book.txt", c.content);
    window.Type(WidePath(input));
    DialogWatcher watcher;
    int linesBelowTheFirst = -1;
    watcher.Then([&linesBelowTheFirst](HWND box) {
      linesBelowTheFirst = LinesBelowTheFirst(box);
      DialogWatcher::Click(box, IDOK);
    });
    window.ClickConvert();
    const std::string output = window.folder.File("book_converted.txt");
    EXPECT_EQ(watcher.seen, Seen{L"Ulvar | information | Файл успешно конвертирован в " + WidePath(output) + c.second});
    EXPECT_EQ(linesBelowTheFirst > 0, !c.second.empty()) << linesBelowTheFirst;
  }
}

// The failure's message, with its cause in Russian on a second line where
// it has one, and the period.
TEST(TForm1, DefaultErrorDisplayAddsTheCauseAndThePeriod) {
  struct {
    const char* name;
    std::exception_ptr failure;
    std::wstring box;
  } const cases[] = {
      {"no cause", std::make_exception_ptr(std::runtime_error("Something failed")),
       L"Ulvar конвертер | error | Something failed."},
      {"a read refused", std::make_exception_ptr(engine::EInOutError("I/O error: Windows error 21",
                                                                     engine::FailureCause::System(ERROR_NOT_READY))),
       L"Ulvar конвертер | error | I/O error: Windows error 21\n"
       L"Диск отключён, не готов или сообщил об ошибке чтения или записи."},
      {"out of memory", std::make_exception_ptr(std::bad_alloc()),
       L"Ulvar конвертер | error | std::bad_alloc\nНе хватило памяти."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Window window;
    DialogWatcher watcher;
    try {
      std::rethrow_exception(c.failure);
    } catch (const std::exception& failure) {
      win::ShowException(window.form.Handle(), failure);
    }
    EXPECT_EQ(watcher.seen, Seen{c.box});
  }
}

TEST(TForm1, ClosingDuringARunLetsItFinishWithItsBox) {
  Window window;
  TForm1& form = window.form;
  bool destroyed = false;
  form.OnDestroyed = [&] { destroyed = true; };
  const std::string input = window.folder.Write("book.txt", std::string(1'000, 'a'));
  window.Type(WidePath(input));
  DialogWatcher watcher;
  ::PostMessageW(form.Handle(), WM_CLOSE, 0, 0);  // taken in the run's first ProcessEvents
  window.ClickConvert();
  EXPECT_EQ(watcher.seen.size(), 1u);
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(::IsWindow(form.Handle()));
  EXPECT_EQ(ReadBytes(window.folder.File("book_converted.txt")).size(), 1'004u);
}

TEST(TForm1, NoticeAfterACloseRequestIsNotShown) {
  Window window;
  TForm1& form = window.form;
  const std::string input = window.folder.Write("book.txt", std::string(100, 'a'));
  std::filesystem::create_directory(Utf8Path(window.folder.File("book_converted.txt")));
  window.Type(WidePath(input));
  DialogWatcher watcher;
  ::PostMessageW(form.Handle(), WM_CLOSE, 0, 0);
  window.ClickConvert();
  EXPECT_EQ(watcher.seen, Seen{});
  EXPECT_FALSE(::IsWindow(form.Handle()));
}

// What ".." shows, seen while it is open: the Common Item Dialog, owned by
// the window (which the system centres it over, and which takes no input
// meanwhile), listing text files only. It opens in the folder of Edit1's
// path, which holds a text file, another file and a folder.
TEST(TForm1, OpenDialogIsTheCommonItemDialogOverTheWindow) {
  Window window;
  TForm1& form = window.form;
  window.folder.Write("book.txt", "x");
  window.folder.Write("notes.dat", "y");
  std::filesystem::create_directory(Utf8Path(window.folder.File("sub")));
  const std::wstring typed = WidePath(window.folder.File("typed.txt"));
  window.Type(typed);
  struct {
    bool classic = true;
    HWND owner = nullptr;
    bool windowEnabled = true;
    std::wstring fileType;
    std::vector<std::wstring> listed;
  } seen;
  DialogWatcher watcher;
  watcher.Then([&](HWND dialog) {
    seen.classic = testing_support::IsClassicOpenDialog(dialog);
    seen.owner = ::GetWindow(dialog, GW_OWNER);
    seen.windowEnabled = ::IsWindowEnabled(form.Handle());
    seen.fileType = testing_support::FileTypeShown(dialog);
    seen.listed = testing_support::ListedNames(dialog);
    DialogWatcher::Click(dialog, IDCANCEL);
  });
  ::SendMessageW(form.Button1, BM_CLICK, 0, 0);

  EXPECT_FALSE(seen.classic);
  EXPECT_EQ(seen.owner, form.Handle());
  EXPECT_FALSE(seen.windowEnabled);
  EXPECT_EQ(seen.fileType.substr(0, 9), L"Текстовые") << seen.fileType;
  const auto listed = [&seen](const wchar_t* name) {
    return std::find(seen.listed.begin(), seen.listed.end(), name) != seen.listed.end();
  };
  EXPECT_TRUE(listed(L"book.txt"));
  EXPECT_TRUE(listed(L"sub"));
  EXPECT_FALSE(listed(L"notes.dat"));
  EXPECT_EQ(TextOf(form.Edit1), typed) << "cancelled";
  EXPECT_EQ(watcher.seen, Seen{});
}

TEST(TForm1, OpenDialogFillsEdit1WithAPresentFileOnly) {
  Window window;
  TForm1& form = window.form;
  const std::string present = window.folder.Write("book.txt", "x");
  const std::string absent = window.folder.File("none.txt");
  window.Type(L"typed");
  std::wstring startedWith;
  DialogWatcher watcher;
  watcher.Then([&](HWND dialog) { DialogWatcher::Confirm(dialog, WidePath(absent)); });
  watcher.Then([&](HWND dialog) {
    startedWith = TextOf(NameField(dialog));
    // A bare name: the file of that name in the folder the dialog is in.
    DialogWatcher::Confirm(dialog, L"book.txt");
  });

  ::SendMessageW(form.Button1, BM_CLICK, 0, 0);
  EXPECT_EQ(TextOf(form.Edit1), L"typed") << "no file under the name";
  ::SendMessageW(form.Button1, BM_CLICK, 0, 0);
  EXPECT_EQ(startedWith, L"none.txt") << "the name confirmed last, not Edit1";
  EXPECT_EQ(TextOf(form.Edit1), WidePath(present)) << "in the folder of the name confirmed last";
  EXPECT_EQ(watcher.seen, Seen{});
}

// A file picked with ".." puts the focus on "Конвертировать", as "Open with"
// does, and makes it the button Enter presses: the next Enter converts the
// file instead of opening the dialog again. A dialog that took nothing
// leaves the focus on "..".
TEST(TForm1, OpenDialogPutsTheFocusOnConvertOnceAFileIsPicked) {
  Window window;
  TForm1& form = window.form;
  const std::string book = window.folder.Write("book.txt", "abcdefgh");
  const auto press = [&form](WPARAM key) { PressKey(form, key); };
  const auto isDefault = [](HWND button) {
    return (::SendMessageW(button, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0;
  };
  DialogWatcher watcher;
  int dialogs = 0;
  ::SetFocus(form.Edit1);
  press(VK_TAB);
  ASSERT_EQ(::GetFocus(), form.Button1);
  watcher.Then([&](HWND dialog) {
    ++dialogs;
    DialogWatcher::Click(dialog, IDCANCEL);
  });
  press(VK_RETURN);
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(::GetFocus(), form.Button1) << "cancelled";

  watcher.Then([&](HWND dialog) {
    ++dialogs;
    DialogWatcher::Confirm(dialog, WidePath(book));
  });
  press(VK_RETURN);
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(TextOf(form.Edit1), WidePath(book));
  EXPECT_EQ(::GetFocus(), form.Button2) << "a file picked";
  EXPECT_TRUE(isDefault(form.Button2));
  EXPECT_FALSE(isDefault(form.Button1));
  ASSERT_EQ(watcher.seen, Seen{});

  press(VK_RETURN);
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(watcher.seen, Seen{L"Ulvar | information | Файл успешно конвертирован в " +
                               WidePath(window.folder.File("book_converted.txt"))});
}

// Where ".." opens: in the folder of Edit1's path when it exists, else in
// that of the name confirmed last (its name in the field). The folder holds
// other\ and last\first.txt, and is the current directory, for a relative
// path; "confirmed" picks last\first.txt beforehand. A marker.txt in both
// folders, confirmed by its bare name, tells which one the dialog was in.
TEST(TForm1, OpenDialogStartsWhereTheUserIs) {
  struct Case {
    const char* name;
    bool confirmed;
    std::wstring field;   // <dir> for the folder
    std::wstring folder;  // where the dialog opens
    std::wstring shown;   // in its name field
  } const cases[] = {
      {"the field's folder", true, L"<dir>\\other\\book.txt", L"<dir>\\other", L""},
      {"the field's folder, slashes", true, L"<dir>/other/book.txt", L"<dir>\\other", L""},
      {"the field's folder, relative", true, L"other\\book.txt", L"<dir>\\other", L""},
      {"the field's folder is the last one", true, L"<dir>\\last\\x.txt", L"<dir>\\last", L"first.txt"},
      {"the field's folder missing", true, L"<dir>\\gone\\book.txt", L"<dir>\\last", L"first.txt"},
      {"a bare name in the field", true, L"book.txt", L"<dir>\\last", L"first.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Window window;
    const std::wstring dir = WidePath(window.folder.File("")).substr(0, WidePath(window.folder.File("")).size() - 1);
    std::filesystem::create_directory(Utf8Path(window.folder.File("other")));
    std::filesystem::create_directory(Utf8Path(window.folder.File("last")));
    const std::string first = window.folder.Write("last\\first.txt", "x");
    window.folder.Write("last\\marker.txt", "x");
    window.folder.Write("other\\marker.txt", "x");
    const auto expand = [&dir](std::wstring text) {
      if (const auto at = text.find(L"<dir>"); at != std::wstring::npos) text.replace(at, 5, dir);
      return text;
    };
    std::wstring before(MAX_PATH, L'\0');
    before.resize(::GetCurrentDirectoryW(MAX_PATH, before.data()));
    std::wstring startedWith;
    DialogWatcher watcher;
    if (c.confirmed) {
      watcher.Then([&](HWND dialog) { DialogWatcher::Confirm(dialog, WidePath(first)); });
      ::SendMessageW(window.form.Button1, BM_CLICK, 0, 0);
      ASSERT_EQ(TextOf(window.form.Edit1), WidePath(first));
    }
    window.Type(expand(c.field));
    ASSERT_TRUE(::SetCurrentDirectoryW(dir.c_str()));
    watcher.Then([&](HWND dialog) {
      startedWith = TextOf(NameField(dialog));
      DialogWatcher::Confirm(dialog, L"marker.txt");
    });
    ::SendMessageW(window.form.Button1, BM_CLICK, 0, 0);
    ::SetCurrentDirectoryW(before.c_str());
    EXPECT_EQ(TextOf(window.form.Edit1), expand(c.folder) + L"\\marker.txt");
    EXPECT_EQ(startedWith, c.shown);
  }
}

// Where the Common Item Dialog cannot be made (here: its class is not
// registered), ".." shows the classic dialog, with the same filter and
// start, and without a hook, which would bring up the dialog of Windows
// 2000 (the classic dialog holds a child dialog of the program's for a hook).
TEST(TForm1, OpenDialogWithoutItsComObjectIsTheClassicOneWithoutAHook) {
  Window window;
  TForm1& form = window.form;
  window.folder.Write("book.txt", "x");
  window.Type(WidePath(window.folder.File("typed.txt")));
  struct {
    bool classic = false;
    bool hooked = true;
    std::wstring fileType;
  } seen;
  DialogWatcher watcher;
  watcher.Then([&](HWND dialog) {
    seen.classic = testing_support::IsClassicOpenDialog(dialog);
    seen.hooked = testing_support::HoldsAChildDialog(dialog);
    seen.fileType = testing_support::FileTypeShown(dialog);
    DialogWatcher::Confirm(dialog, L"book.txt");
  });
  win::open_dialog_internal::SetItemDialogMakerForTests([](IFileOpenDialog**) { return REGDB_E_CLASSNOTREG; });
  ::SendMessageW(form.Button1, BM_CLICK, 0, 0);
  win::open_dialog_internal::SetItemDialogMakerForTests(nullptr);

  EXPECT_TRUE(seen.classic);
  EXPECT_FALSE(seen.hooked);
  EXPECT_EQ(seen.fileType.substr(0, 9), L"Текстовые") << seen.fileType;
  EXPECT_EQ(TextOf(form.Edit1), WidePath(window.folder.File("book.txt")));
}

// A screen reader hears of every change of the percentage shown, and of
// nothing else: what it reads as the gauge's value.
TEST(TGauge, TellsScreenReadersOfEachNewPercentage) {
  Window window;
  win::TGauge& gauge = *window.form.progressbar;
  static std::vector<HWND> changed;
  changed.clear();
  const HWINEVENTHOOK hook = ::SetWinEventHook(
      EVENT_OBJECT_VALUECHANGE, EVENT_OBJECT_VALUECHANGE, nullptr,
      [](HWINEVENTHOOK, DWORD, HWND source, LONG object, LONG child, DWORD, DWORD) {
        if (object == OBJID_CLIENT && child == CHILDID_SELF) changed.push_back(source);
      },
      ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  const struct {
    int set;
    std::size_t events;
    std::wstring value;
  } steps[] = {{42, 1, L"42%"}, {42, 1, L"42%"}, {250, 2, L"100%"}, {-5, 3, L"0%"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.set);
    gauge.SetProgress(step.set);
    ProcessWaiting();
    EXPECT_EQ(changed, std::vector<HWND>(step.events, gauge.Handle()));
    EXPECT_EQ(AccessibleOf(gauge.Handle()).value, step.value);
  }
  ::UnhookWinEvent(hook);
}

TEST(TGauge, ClampsAndRedrawsOnlyWhenThePercentageChanges) {
  Window window;
  win::TGauge& gauge = *window.form.progressbar;
  struct {
    int set;
    int progress;
  } const cases[] = {{-5, 0}, {250, 100}, {42, 42}, {100, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    gauge.SetProgress(c.set);
    EXPECT_EQ(gauge.Progress(), c.progress);
    EXPECT_EQ(gauge.PercentDone(), c.progress);
  }
  gauge.SetProgress(50);
  const int paints = gauge.Paints();
  gauge.SetProgress(50);
  EXPECT_EQ(gauge.Paints(), paints) << "the same value twice draws once";
  gauge.SetProgress(51);
  EXPECT_EQ(gauge.Paints(), paints + 1) << "drawn at once, before SetProgress returns";
}

// The painted picture at 50 %: black frame, navy bar on the left, white on
// the right, and the text inverted: pale yellow over navy, black over white.
TEST(TGauge, PaintsTheBarAndInvertsTheText) {
  Window window;
  win::TGauge& gauge = *window.form.progressbar;
  gauge.SetProgress(50);
  RECT client{};
  ::GetClientRect(gauge.Handle(), &client);
  const HDC screen = ::GetDC(nullptr);
  const HDC dc = ::CreateCompatibleDC(screen);
  const HBITMAP picture = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
  const HGDIOBJ old = ::SelectObject(dc, picture);
  gauge.Draw(dc);

  EXPECT_EQ(::GetPixel(dc, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(::GetPixel(dc, client.right - 1, client.bottom - 1), RGB(0, 0, 0));
  EXPECT_EQ(::GetPixel(dc, 2, 2), RGB(0, 0, 128));
  EXPECT_EQ(::GetPixel(dc, client.right - 3, 2), RGB(255, 255, 255));
  int paleYellow = 0;
  int blackInside = 0;
  for (int y = 1; y < client.bottom - 1; ++y) {
    for (int x = 1; x < client.right - 1; ++x) {
      const COLORREF pixel = ::GetPixel(dc, x, y);
      paleYellow += pixel == RGB(255, 255, 127);
      blackInside += pixel == RGB(0, 0, 0);
    }
  }
  EXPECT_GT(paleYellow, 0);
  EXPECT_GT(blackInside, 0);

  ::SelectObject(dc, old);
  ::DeleteObject(picture);
  ::DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
}

}  // namespace
