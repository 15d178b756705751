// The Win32 window's batches: several files or a folder dropped
// (WM_DROPFILES), the question before, the summary's box and its list of
// every file, read as a screen reader reads it (IAccessible), a batch
// declined, and a batch stopped midway by Esc and by closing the window.
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>
#include <oleacc.h>

#include "engine/conversion_run.h"
#include "tests/support/temp_folder.h"
#include "tests/win/dialog_watcher.h"
#include "win/main_window.h"

namespace {

using testing_support::DialogWatcher;
using testing_support::ProcessWaiting;
using testing_support::TempFolder;
using testing_support::TextOf;
using testing_support::Utf8Path;
using Seen = std::vector<std::wstring>;

std::wstring WidePath(const std::string& utf8) { return Utf8Path(utf8).wstring(); }

// A drop as Explorer makes it: DROPFILES and the UTF-16 names, each ended by
// a NUL, and one more NUL at the end. The window releases it.
HDROP MakeDrop(const std::vector<std::wstring>& names) {
  std::wstring list;
  for (const auto& name : names) list += name + L'\0';
  list += L'\0';
  const HGLOBAL memory = ::GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
  auto* header = static_cast<DROPFILES*>(::GlobalLock(memory));
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  std::copy(list.begin(), list.end(), reinterpret_cast<wchar_t*>(header + 1));
  ::GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

void Drop(win::TForm1& form, const std::vector<std::wstring>& names) {
  ::SendMessageW(form.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(names)), 0);
}

// "name | role | value" of a control, as its accessible object gives them.
std::wstring Heard(HWND control) {
  IAccessible* object = nullptr;
  if (FAILED(::AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&object))))
    return L"no object";
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  BSTR value = nullptr;
  VARIANT role{};
  object->get_accName(self, &name);
  object->get_accValue(self, &value);
  object->get_accRole(self, &role);
  std::wstring heard = std::wstring(name != nullptr ? name : L"") + L" | " +
                       (role.vt == VT_I4 && role.lVal == ROLE_SYSTEM_TEXT ? L"text" : L"other role") + L" | " +
                       (value != nullptr ? value : L"");
  ::SysFreeString(name);
  ::SysFreeString(value);
  object->Release();
  return heard;
}

// What the summary's details showed: the list as heard, and whether the
// field had the focus and was read-only.
struct Details {
  std::wstring heard;
  bool focused = false;
  bool readOnly = false;
};

// Answers the summary's box by opening its details, reading them, and
// closing both.
void ReadDetails(DialogWatcher& watcher, Details& details) {
  watcher.Then([](HWND box) { DialogWatcher::Click(box, 100); });
  watcher.Then([&details](HWND dialog) {
    const HWND field = ::GetDlgItem(dialog, 101);
    details.heard = Heard(field);
    details.focused = ::GetFocus() == field;
    details.readOnly = (::GetWindowLongPtrW(field, GWL_STYLE) & ES_READONLY) != 0;
    DialogWatcher::Click(dialog, IDOK);
    DialogWatcher::Click(::GetWindow(dialog, GW_OWNER), IDOK);
  });
}

struct Window {
  TempFolder folder;
  win::TForm1 form;
  Window() {
    ::ShowWindow(form.Handle(), SW_SHOW);
    ::SetForegroundWindow(form.Handle());
    ProcessWaiting();
  }
  std::wstring Path(const std::string& name) const { return WidePath(folder.File(name)); }
  std::string Listing() const { return testing_support::ListFolder(folder.Path()); }
};

std::wstring Replaced(std::wstring text, const std::wstring& from, const std::wstring& to) {
  for (auto at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST(TForm1, ConvertsABatchDroppedAndListsEveryFile) {
  struct Case {
    const char* name;
    std::vector<std::string> dropped;  // in the folder "d"
    std::wstring question;             // <d> for the folder's path
    std::wstring summary;
    std::vector<std::wstring> lines;
    const char* listing;
  };
  const Case cases[] = {
      {"several files",
       {"d\\a.txt", "d\\b.dat"},
       L"Ulvar | other icon | Конвертировать 2 файла из папки «d»?",
       L"Ulvar | information | Конвертация закончена.\nКонвертировано: 2 файла",
       {L"<d>\\a.txt: Файл успешно конвертирован в <d>\\a_converted.txt",
        L"<d>\\b.dat: Файл успешно конвертирован в <d>\\b_converted.dat"},
       "a.txt a_converted.txt b.dat b_converted.dat c.txt c_converted.txt sub"},
      {"a folder",
       {"d"},
       L"Ulvar | other icon | Конвертировать 3 файла из папки «d»?",
       L"Ulvar | other icon | Конвертация закончена.\nКонвертировано: 1 файл\n"
       L"Не конвертировано, результат уже существует: 1 файл\nПропущено, это результаты прежней конвертации: 1 файл",
       {L"<d>\\a.txt: Файл успешно конвертирован в <d>\\a_converted.txt", L"<d>\\c.txt: Файл <d>\\c_converted.txt уже существует!",
        L"<d>\\c_converted.txt: Файл пропущен: это результат конвертации файла <d>\\c.txt"},
       "a.txt a_converted.txt b.dat c.txt c_converted.txt sub"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Window window;
    std::filesystem::create_directory(Utf8Path(window.folder.File("d")));
    std::filesystem::create_directory(Utf8Path(window.folder.File("d\\sub")));
    window.folder.Write("d\\a.txt", "abcdefgh");
    window.folder.Write("d\\b.dat", "abcdefgh");
    window.folder.Write("d\\c.txt", "abcdefgh");
    window.folder.Write("d\\c_converted.txt", "abcdefgh");
      std::vector<std::wstring> names;
    for (const auto& name : c.dropped) names.push_back(window.Path(name));
    DialogWatcher watcher;
    watcher.Then([](HWND box) { DialogWatcher::Click(box, IDYES); });
    Details details;
    ReadDetails(watcher, details);
    Drop(window.form, names);
    ProcessWaiting();

    const std::wstring d = window.Path("d");
    ASSERT_EQ(watcher.seen.size(), 2u);
    EXPECT_EQ(watcher.seen[0], c.question);
    EXPECT_EQ(watcher.seen[1], c.summary);
    std::wstring list;
    for (const auto& line : c.lines) list += (list.empty() ? L"" : L"\r\n") + Replaced(line, L"<d>", d);
    EXPECT_EQ(details.heard, L"Результат по каждому файлу | text | " + list);
    EXPECT_TRUE(details.focused);
    EXPECT_TRUE(details.readOnly);
    EXPECT_EQ(testing_support::ListFolder(Utf8Path(window.folder.File("d"))), c.listing);
    EXPECT_EQ(TextOf(window.form.Edit1), L"") << "a batch leaves the field alone";
    EXPECT_FALSE(window.form.Busy());
    EXPECT_TRUE(::IsWindowEnabled(window.form.Button2));
  }
}

TEST(TForm1, ADeclinedBatchConvertsNothing) {
  Window window;
  window.folder.Write("a.txt", "abcdefgh");
  window.folder.Write("b.txt", "abcdefgh");
  DialogWatcher watcher;
  watcher.Then([](HWND box) { DialogWatcher::Click(box, IDNO); });
  Drop(window.form, {window.Path("a.txt"), window.Path("b.txt")});
  ProcessWaiting();
  EXPECT_EQ(watcher.seen.size(), 1u);
  EXPECT_EQ(window.Listing(), "a.txt b.txt");
  EXPECT_FALSE(window.form.Busy());
}

// Esc, or closing the window, while the second of five files converts: the
// question, then the batch ends after that file, the rest not reached.
TEST(TForm1, StopsABatchMidway) {
  for (const bool byClosing : {false, true}) {
    SCOPED_TRACE(byClosing ? "closing" : "Esc");
    Window window;
    std::vector<std::wstring> names;
    for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"}) {
      window.folder.Write(name, "abcdefgh");
      names.push_back(window.Path(name));
    }
    win::TForm1& form = window.form;
    std::atomic<int> turns{0};
    std::wstring gaugeAtQuestion;
    form.BatchConversion = [&form, &turns, byClosing](const std::string& path, engine::TextBuffer& buffer,
                                                      engine::ConversionView& view) {
      if (++turns == 2) {
        if (byClosing) {
          ::PostMessageW(form.Handle(), WM_CLOSE, 0, 0);
        } else {
          ::PostMessageW(::GetFocus() != nullptr ? ::GetFocus() : form.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
        }
        for (int i = 0; i < 1000 && !form.BatchStopRequested(); ++i) ::Sleep(10);
      }
      return engine::DraftConversion(path, buffer, view);
    };
    DialogWatcher watcher;
    watcher.Then([](HWND box) { DialogWatcher::Click(box, IDYES); });
    watcher.Then([&](HWND box) {
      gaugeAtQuestion = TextOf(form.progressbar->Handle());
      EXPECT_FALSE(::IsWindowEnabled(form.Button2));
      DialogWatcher::Click(box, IDYES);
    });
    ::SetFocus(form.Edit1);
    Drop(form, names);
    ProcessWaiting();

    ASSERT_EQ(watcher.seen.size(), 3u);
    EXPECT_EQ(watcher.seen[1], L"Ulvar | other icon | Остановить конвертацию?\nФайл, который сейчас конвертируется, "
                               L"будет дописан; остальные не будут тронуты.");
    EXPECT_EQ(watcher.seen[2], L"Ulvar | other icon | Конвертация остановлена.\nКонвертировано: 2 файла\n"
                               L"Не обработано, конвертация остановлена: 3 файла");
    EXPECT_EQ(window.Listing(), "1.txt 1_converted.txt 2.txt 2_converted.txt 3.txt 4.txt 5.txt");
    EXPECT_EQ(turns.load(), 2);
    EXPECT_EQ(::IsWindow(form.Handle()) != FALSE, !byClosing);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
