// The Win32 window's batches: several files or a folder dropped
// (WM_DROPFILES), the question before, the summary's box and its list of
// every file, read as a screen reader reads it (IAccessible), a batch
// declined, and a batch stopped midway by Esc and by closing the window.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>
#include <oleacc.h>

#include "batch/batch_files.h"
#include "engine/conversion_run.h"
#include "tests/support/temp_folder.h"
#include "tests/win/dialog_watcher.h"
#include "tests/win/explorer_drop.h"
#include "win/main_window.h"
#include "win/open_dialog.h"

namespace {

using testing_support::DialogWatcher;
using testing_support::MakeDrop;
using testing_support::ProcessWaiting;
using testing_support::TempFolder;
using testing_support::TextOf;
using testing_support::Utf8Path;
using Seen = std::vector<std::wstring>;

// Converts a UTF-8 path, as TempFolder hands it out, to the wide form that the drop and the boxes'
// texts use.
std::wstring WidePath(const std::string& utf8) { return Utf8Path(utf8).wstring(); }

// SendMessageW returns only once the window has handled the drop, so each caller then runs
// ProcessWaiting before it looks at boxes or files.
void Drop(win::TForm1& form, const std::vector<std::wstring>& names) {
  ::SendMessageW(form.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(names)), 0);
}

// "name | role | value" of a control, as its accessible object gives them.
std::wstring Heard(HWND control) {
  IAccessible* object = nullptr;
  // OBJID_CLIENT asks for the control's own client object, which is the one a screen reader
  // queries; the cast is needed because the constant is a negative LONG. If no object is given,
  // the text "no object" makes the comparison fail with a readable message.
  if (FAILED(::AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&object))))
    return L"no object";
  VARIANT self{};
  self.vt = VT_I4;
  // CHILDID_SELF asks about the control itself and not about one of its child elements.
  self.lVal = CHILDID_SELF;
  // Both strings start null, so a getter that fails leaves its part of the text empty;
  // SysFreeString does nothing with a null.
  BSTR name = nullptr;
  BSTR value = nullptr;
  VARIANT role{};
  object->get_accName(self, &name);
  object->get_accValue(self, &value);
  object->get_accRole(self, &role);
  // The role is kept only as "text" or "other role", because the tests compare the whole string,
  // for instance "Результат по каждому файлу | text | " followed by the list.
  std::wstring heard = std::wstring(name != nullptr ? name : L"") + L" | " +
                       (role.vt == VT_I4 && role.lVal == ROLE_SYSTEM_TEXT ? L"text" : L"other role") + L" | " +
                       (value != nullptr ? value : L"");
  ::SysFreeString(name);
  ::SysFreeString(value);
  // Release gives back the reference that AccessibleObjectFromWindow handed out.
  object->Release();
  return heard;
}

// What of a dialog does not fit: a control reaching out of the client
// area, a text wider or taller than its control. Empty when all fits.
std::wstring Misfits(HWND dialog) {
  // The enumeration takes a plain function, so the dialog travels to the captureless lambda
  // through the LPARAM, with the findings.
  struct Found {
    HWND dialog;
    std::wstring misfits;
  } found{dialog, {}};
  ::EnumChildWindows(
      dialog,
      [](HWND control, LPARAM data) -> BOOL {
        auto& found = *reinterpret_cast<Found*>(data);
        RECT client{};
        ::GetClientRect(found.dialog, &client);
        // MapWindowPoints treats the RECT as two POINTs and takes them from the screen into the
        // dialog's client coordinates, whose origin is 0,0. In a client 300 wide, a control whose
        // right edge lands at 310 is therefore "out of the box".
        RECT bounds{};
        ::GetWindowRect(control, &bounds);
        ::MapWindowPoints(nullptr, found.dialog, reinterpret_cast<POINT*>(&bounds), 2);
        const std::wstring text = TextOf(control);
        if (bounds.left < 0 || bounds.top < 0 || bounds.right > client.right || bounds.bottom > client.bottom)
          found.misfits += L"[" + text + L" out of the box]";
        // The sixteen characters hold "Edit" and "Button"; a longer class name is cut off and then
        // matches neither.
        wchar_t name[16] = {};
        ::GetClassNameW(control, name, 16);
        // Edit fields scroll their text, so its length says nothing about whether it fits; they
        // are skipped, and so are controls without text.
        if (text.empty() || std::wstring(name) == L"Edit") return TRUE;
        const HDC dc = ::GetDC(control);
        // A fresh DC starts with its default font, so the control's own font must be selected, or
        // the measure would not match what is drawn; the old font goes back before the DC is
        // released.
        const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
        RECT room{};
        ::GetClientRect(control, &room);
        // needed starts as the control's client rect. With DT_WORDBREAK the text wraps at that
        // width and only the height grows, while a button's caption is measured on one line, so
        // too long a caption shows as extra width.
        RECT needed = room;
        const bool button = std::wstring(name) == L"Button";
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
                    DT_CALCRECT | DT_NOPREFIX | (button ? DT_SINGLELINE : DT_WORDBREAK));
        ::SelectObject(dc, old);
        ::ReleaseDC(control, dc);
        // A label 32 high whose text wraps into three lines of 16 needs a bottom of 48, which is
        // more than 32, so it is reported as "cut".
        if (needed.right > room.right || needed.bottom > room.bottom) found.misfits += L"[" + text + L" cut]";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found.misfits;
}

// What the summary's details showed: the list as heard, whether the field
// had the focus and was read-only, and what of either dialog did not fit.
struct Details {
  // This is what the box's control 0xFFFF is heard as; its name part is compared with the box's
  // message.
  std::wstring boxHeard;
  // Whether OK had the focus when the summary's box came up.
  bool okFocused = false;
  std::wstring heard;
  bool focused = false;
  bool readOnly = false;
  // The findings of the box and of the details dialog, joined.
  std::wstring misfits;
};

// Answers the summary's box by opening its details, reading them, and
// closing both.
void ReadDetails(DialogWatcher& watcher, Details& details) {
  // These answers come after whatever the caller has queued before them, as the tests rely on: the
  // question's Yes comes first, then this one for the summary's box.
  watcher.Then([&details](HWND box) {
    details.misfits = Misfits(box);
    details.boxHeard = Heard(::GetDlgItem(box, 0xFFFF));
    // The focus is read before the click on the details button, which moves it.
    details.okFocused = ::GetFocus() == ::GetDlgItem(box, IDOK);
    DialogWatcher::Click(box, 100);
  });
  watcher.Then([&details](HWND dialog) {
    details.misfits += Misfits(dialog);
    // Control 101 is the field that holds the list, one line per file.
    const HWND field = ::GetDlgItem(dialog, 101);
    details.heard = Heard(field);
    details.focused = ::GetFocus() == field;
    details.readOnly = (::GetWindowLongPtrW(field, GWL_STYLE) & ES_READONLY) != 0;
    DialogWatcher::Click(dialog, IDOK);
    // The details dialog is owned by the summary's box, which still waits for its own answer, so
    // GW_OWNER finds the box and closes it too.
    DialogWatcher::Click(::GetWindow(dialog, GW_OWNER), IDOK);
  });
}

// Members are built in order and destroyed in the reverse order, so the window is gone before the
// folder is.
struct Window {
  TempFolder folder;
  win::TForm1 form;
  Window() {
    ::ShowWindow(form.Handle(), SW_SHOW);
    ::SetForegroundWindow(form.Handle());
    // Lets the new window handle its first messages before anything is dropped on it.
    ProcessWaiting();
  }
  std::wstring Path(const std::string& name) const { return WidePath(folder.File(name)); }
  std::string Listing() const { return testing_support::ListFolder(folder.Path()); }
};

std::wstring Replaced(std::wstring text, const std::wstring& from, const std::wstring& to) {
  // The search resumes after the text just put in, so a `to` that contains `from` is not replaced
  // again and again.
  for (auto at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Run at 96 dots per inch, and at 144 by win.batch_window_at_144_dpi.
TEST(TForm1, ConvertsABatchDroppedAndListsEveryFile) {
  // When the run names the dots per inch it expects, the system's value must match it; otherwise
  // the test runs at whatever the system has.
  if (const char* expected = std::getenv("ULVAR_EXPECTED_DPI")) {
    ASSERT_EQ(::GetDpiForSystem(), static_cast<UINT>(std::atoi(expected)));
  }
  struct Case {
    const char* name;
    // The paths are relative to the temporary folder.
    std::vector<std::string> dropped;  // in the folder "d"
    // The question and the summary are written as the watcher records them: title, icon, then
    // text.
    std::wstring question;             // <d> for the folder's path
    std::wstring summary;
    std::vector<std::wstring> lines;
    const char* listing;
  };
  // In the folder case three files are counted, and the lines and the listing show that b.dat is
  // left out and sub is not entered. Because c_converted.txt already exists, c.txt is refused and
  // c_converted.txt is skipped, and the summary's icon is no longer the information one.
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
    // Each case gets a fresh window and folder, with the same tree of files.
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
    // The static's accessible name is the box's message alone, so the title is put back on it and
    // the icon's part is taken out of the expected summary before the two are compared.
    EXPECT_EQ(L"Ulvar | " + details.boxHeard.substr(0, details.boxHeard.find(L" | ")),
              Replaced(Replaced(c.summary, L"information | ", L""), L"other icon | ", L""));
    EXPECT_TRUE(details.okFocused);
    std::wstring list;
    // The lines are joined with CRLF, the way the multiline field holds them, after <d> is
    // replaced with the real path.
    for (const auto& line : c.lines) list += (list.empty() ? L"" : L"\r\n") + Replaced(line, L"<d>", d);
    EXPECT_EQ(details.heard, L"Результат по каждому файлу | text | " + list);
    EXPECT_TRUE(details.focused);
    EXPECT_TRUE(details.readOnly);
    EXPECT_EQ(details.misfits, L"") << "at " << ::GetDpiForSystem() << " dots per inch";
    EXPECT_EQ(testing_support::ListFolder(Utf8Path(window.folder.File("d"))), c.listing);
    EXPECT_EQ(TextOf(window.form.Edit1), L"") << "a batch leaves the field alone";
    EXPECT_FALSE(window.form.Busy());
    EXPECT_TRUE(::IsWindowEnabled(window.form.Button2));
  }
}

// Answering No ends everything at the question: there is no summary's box, and no output file is
// written.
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

// The names of a combo box's items, and the one shown.
std::vector<std::wstring> Items(HWND combo) {
  std::vector<std::wstring> items;
  const auto count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    // CB_GETLBTEXTLEN counts no terminator, so one more character is allotped for it, and the
    // string is then cut to the length that CB_GETLBTEXT reports.
    std::wstring item(static_cast<std::size_t>(::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0)) + 1,
                      L'\0');
    item.resize(static_cast<std::size_t>(
        ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()))));
    // Each name is cut at " (", so an item such as "Текстовые (…)" becomes "Текстовые" and the
    // file patterns are left out of the comparison.
    items.push_back(item.substr(0, item.find(L" (")));
  }
  items.push_back(L"shown: " + TextOf(combo).substr(0, TextOf(combo).find(L" (")));
  return items;
}

// Several names picked in "..", in the Common Item Dialog and in the classic
// one, typed into its name field in quotes as the dialog itself writes them
// for a selection of several files.
TEST(TForm1, ConvertsSeveralFilesPickedInTheOpenDialog) {
  // For the classic case the maker of the Common Item Dialog fails with REGDB_E_CLASSNOTREG, and
  // the test expects the window to fall back to the classic dialog.
  for (const bool classic : {false, true}) {
    SCOPED_TRACE(classic ? "classic dialog" : "Common Item Dialog");
    Window window;
    window.folder.Write("a.txt", "abcdefgh");
    window.folder.Write("b.dat", "abcdefgh");
    ::SetWindowTextW(window.form.Edit1, window.Path("typed.txt").c_str());
    std::vector<std::wstring> filters;
    // This starts as the opposite of the expected value, so if no dialog is seen at all, the check
    // fails.
    bool wasClassic = !classic;
    DialogWatcher watcher;
    watcher.Then([&](HWND dialog) {
      wasClassic = testing_support::IsClassicOpenDialog(dialog);
      // cmb1 from dlgs.h is the file type combo that the test reads in both kinds of dialog.
      filters = Items(::GetDlgItem(dialog, cmb1));
      DialogWatcher::Confirm(dialog, L"\"a.txt\" \"b.dat\"");
    });
    watcher.Then([](HWND box) { DialogWatcher::Click(box, IDYES); });
    if (classic)
      win::open_dialog_internal::SetItemDialogMakerForTests([](IFileOpenDialog**) { return REGDB_E_CLASSNOTREG; });
    ::SendMessageW(window.form.Button1, BM_CLICK, 0, 0);
    // The maker is reset at once, so that later tests get the real dialog.
    win::open_dialog_internal::SetItemDialogMakerForTests(nullptr);
    ProcessWaiting();

    EXPECT_EQ(wasClassic, classic);
    EXPECT_EQ(filters, (std::vector<std::wstring>{L"Текстовые", L"Все файлы", L"shown: Текстовые"}));
    ASSERT_EQ(watcher.seen.size(), 2u);
    EXPECT_EQ(watcher.seen[0], L"Ulvar | other icon | Конвертировать 2 файла из папки «" +
                                   window.folder.Path().filename().wstring() + L"»?");
    EXPECT_EQ(watcher.seen[1], L"Ulvar | information | Конвертация закончена.\nКонвертировано: 2 файла");
    EXPECT_EQ(window.Listing(), "a.txt a_converted.txt b.dat b_converted.dat");
  }
}

// A folder of 500 files, found slowly: once that has taken a while the label
// says so, and while they convert the gauge moves over the whole batch; the
// window answers its messages throughout, with no gap over 100 ms.
TEST(TForm1, AnswersWhileItFindsAndConverts) {
  Window window;
  std::filesystem::create_directory(Utf8Path(window.folder.File("d")));
  for (int i = 0; i < 500; ++i) window.folder.Write("d\\" + std::to_string(1000 + i) + ".txt", "abcdefgh");
  win::TForm1& form = window.form;
  // Finding is slowed by 400 ms, far longer than the 50 ms after which the note appears, so the
  // label surely shows it.
  form.FindingNoteAfterMs = 50;
  form.GatherFiles = [](const std::vector<std::string>& given) {
    ::Sleep(400);
    return batch::GatherBatchFiles(given);
  };
  // The values are static because both the timer procedure and the subclass procedure are
  // captureless; they are cleared at each run.
  static struct {
    win::TForm1* form;
    ULONGLONG last = 0;
    ULONGLONG longest = 0;
    std::vector<std::wstring> labels;
    std::vector<int> gauge;
  } seen;
  seen = {};
  seen.form = &form;
  // A thread timer fires only while this thread pumps its messages, so the widest gap between its
  // ticks while the window is busy measures how long the window went unanswered. Ticks at 1000 and
  // 1080 give a gap of 80, which is within the limit of 100.
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 5, [](HWND, UINT, UINT_PTR, DWORD) {
    if (!seen.form->Busy()) return;
    const ULONGLONG now = ::GetTickCount64();
    if (seen.last != 0 && now - seen.last > seen.longest) seen.longest = now - seen.last;
    seen.last = now;
    const int percent = seen.form->progressbar->PercentDone();
    // A new percentage is kept only while the batch runs, and only when it differs from the last
    // one kept.
    if (seen.form->BatchRunning() && (seen.gauge.empty() || seen.gauge.back() != percent))
      seen.gauge.push_back(percent);
  });
  // Every text the label is given.
  ::SetWindowSubclass(
      form.Label1,
      [](HWND label, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) -> LRESULT {
        // For WM_SETTEXT, lParam is the new text.
        if (message == WM_SETTEXT) seen.labels.emplace_back(reinterpret_cast<const wchar_t*>(lParam));
        return ::DefSubclassProc(label, message, wParam, lParam);
      },
      1, 0);
  DialogWatcher watcher;
  watcher.Then([](HWND box) {
    seen.last = 0;  // the time the question waits for its answer is the user's
    DialogWatcher::Click(box, IDYES);
  });
  watcher.Then([](HWND box) {
    // The time the summary's box waits for its answer does not count either.
    seen.last = 0;
    DialogWatcher::Click(box, IDOK);
  });
  Drop(form, {window.Path("d")});
  ProcessWaiting();
  ::KillTimer(nullptr, timer);

  ASSERT_EQ(watcher.seen.size(), 2u);
  EXPECT_EQ(watcher.seen[1], L"Ulvar | information | Конвертация закончена.\nКонвертировано: 500 файлов");
  // While the files are found the label gets the note, and afterwards the prompt comes back; no
  // other text is set.
  EXPECT_EQ(seen.labels, (std::vector<std::wstring>{L"Идёт поиск файлов для конвертации…", L"Выберите текстовый файл:"}));
  EXPECT_EQ(TextOf(form.Label1), L"Выберите текстовый файл:");
  EXPECT_GT(seen.gauge.size(), 2u) << "the gauge moves file by file";
  // The gauge never goes back.
  EXPECT_TRUE(std::is_sorted(seen.gauge.begin(), seen.gauge.end()));
  EXPECT_LE(seen.longest, 100u);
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
    window.folder.Write("other.txt", "abcdefgh");
    // Counted atomically because the conversion waits for the window to act on a message that was
    // posted, and so it runs off the window's thread.
    std::atomic<int> turns{0};
    int gaugeAtQuestion = -1;
    form.BatchConversion = [&form, &turns, byClosing](const std::string& path, engine::TextBuffer& buffer,
                                                      engine::ConversionView& view) {
      // On the second file the stop is asked for, by Esc to the focused control or by WM_CLOSE,
      // and the conversion waits until the window has registered the stop; the file is then still
      // converted in full.
      if (++turns == 2) {
        if (byClosing) {
          ::PostMessageW(form.Handle(), WM_CLOSE, 0, 0);
        } else {
          ::PostMessageW(::GetFocus() != nullptr ? ::GetFocus() : form.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
        }
        // After at most ten seconds it goes on anyway, so a window that never stops the batch
        // fails the counts instead of hanging.
        for (int i = 0; i < 1000 && !form.BatchStopRequested(); ++i) ::Sleep(10);
      }
      return engine::DraftConversion(path, buffer, view);
    };
    DialogWatcher watcher;
    watcher.Then([](HWND box) { DialogWatcher::Click(box, IDYES); });
    watcher.Then([&](HWND box) {
      // At the stop question one file of five is done, which gives the expected 20 percent.
      gaugeAtQuestion = form.progressbar->PercentDone();
      EXPECT_FALSE(::IsWindowEnabled(form.Button1));
      EXPECT_FALSE(::IsWindowEnabled(form.Button2));
      // Nothing starts a second run meanwhile.
      Drop(form, {window.Path("other.txt")});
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
    EXPECT_EQ(gaugeAtQuestion, 20) << "one file of five done";
    EXPECT_EQ(window.Listing(), "1.txt 1_converted.txt 2.txt 2_converted.txt 3.txt 4.txt 5.txt other.txt");
    EXPECT_EQ(turns.load(), 2);
    // Closing destroys the window. After Esc the window stays, its field is empty, its button is
    // enabled and its gauge is back at 0.
    EXPECT_EQ(::IsWindow(form.Handle()) != FALSE, !byClosing);
    if (!byClosing) {
      EXPECT_EQ(TextOf(form.Edit1), L"");
      EXPECT_TRUE(::IsWindowEnabled(form.Button2));
      EXPECT_EQ(form.progressbar->PercentDone(), 0);
    }
  }
}

}  // namespace
