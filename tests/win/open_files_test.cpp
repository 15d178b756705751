// The Win32 window started with files, as Explorer's "Открыть с помощью"
// and "Отправить" start it: the file's path in Edit1 and the focus on
// "Конвертировать", nothing converted until the user asks; the boxes of a
// drop for what cannot be taken. Once in this process through OpenFiles,
// once as ulvar-converter.exe itself, started with a command line.
#include "win/main_window.h"

#include <filesystem>
#include <string>
#include <vector>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include "tests/support/temp_folder.h"
#include "tests/win/dialog_watcher.h"
#include "tests/win/other_process.h"

namespace {

using testing_support::DialogWatcher;
using testing_support::FocusOf;
using testing_support::ProcessWaiting;
using testing_support::TempFolder;
using testing_support::TextAcross;
using testing_support::TextOf;
using testing_support::Utf8Path;
using testing_support::WaitForWindowOf;
using testing_support::WindowsPath;
using Seen = std::vector<std::wstring>;

std::wstring WidePath(const std::string& utf8) { return Utf8Path(utf8).wstring(); }

// The question before a batch of two files of the folder <name>.
const std::wstring TwoFilesQuestion = L"Конвертировать 2 файла из папки «<name>»?";

// A folder with a file of each kind of name the shell may pass.
struct Files {
  TempFolder folder;
  Files() {
    folder.Write("book.txt", "abcdefgh");
    folder.Write("книга.txt", "abcdefgh");
    folder.Write("Ελλάδα.txt", "abcdefgh");
    std::filesystem::create_directory(Utf8Path(folder.File("папка")));
  }
  std::wstring Path(const char* name) const { return WidePath(folder.File(name)); }
  std::string Listing() const { return testing_support::ListFolder(folder.Path()); }
};
const char* const FilesListing = "book.txt Ελλάδα.txt книга.txt папка";

// One file is taken into the field; several, or a folder, are a batch
// (tests/win/batch_window_test.cpp), whose question is declined here.
TEST(TForm1, OpenFilesTakesOneAndFocusesConvert) {
  struct Case {
    const char* name;
    std::vector<std::wstring> given;  // <dir> for the folder
    std::wstring edit1;
    bool focusOnConvert;
    Seen boxes;
  };
  const Case cases[] = {
      {"none", {}, L"", false, {}},
      {"one file", {L"<dir>\\book.txt"}, L"<dir>\\book.txt", true, {}},
      {"a Cyrillic name", {L"<dir>\\книга.txt"}, L"<dir>\\книга.txt", true, {}},
      {"a name relative to the current folder", {L"книга.txt"}, L"<dir>\\книга.txt", true, {}},
      {"several files", {L"<dir>\\book.txt", L"<dir>\\книга.txt"}, L"", false,
       {L"Ulvar | other icon | " + TwoFilesQuestion}},
      {"a missing file", {L"<dir>\\missing.txt"}, L"", false,
       {L"Ошибка | error | Файл <dir>\\missing.txt не найден!\nФайла с таким именем в папке нет."}},
      {"an empty folder", {L"<dir>\\папка"}, L"", false, {L"Ulvar | other icon | Файлов для конвертации не найдено"}},
      {"a name outside Windows-1251", {L"<dir>\\Ελλάδα.txt"}, L"", false,
       {L"Ошибка | error | Имя файла нельзя передать в Windows-1251: в нём есть символы, которых в ней нет"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Files files;
    const std::wstring dir = files.folder.Path().wstring();
    const std::wstring name = files.folder.Path().filename().wstring();
    const auto withDir = [&dir, &name](std::wstring text) {
      for (auto at = text.find(L"<dir>"); at != std::wstring::npos; at = text.find(L"<dir>"))
        text.replace(at, 5, dir);
      if (const auto at = text.find(L"<name>"); at != std::wstring::npos) text.replace(at, 6, name);
      return text;
    };
    std::vector<std::wstring> given;
    for (const auto& path : c.given) given.push_back(withDir(path));

    win::TForm1 form;
    ::ShowWindow(form.Handle(), SW_SHOW);
    ::SetForegroundWindow(form.Handle());
    ProcessWaiting();
    wchar_t before[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, before);
    ::SetCurrentDirectoryW(dir.c_str());
    DialogWatcher watcher;
    watcher.Then([](HWND box) { DialogWatcher::Click(box, ::GetDlgItem(box, IDNO) != nullptr ? IDNO : IDOK); });
    form.OpenFiles(given);
    ::SetCurrentDirectoryW(before);
    ProcessWaiting();

    Seen boxes;
    for (const auto& box : c.boxes) boxes.push_back(withDir(box));
    EXPECT_EQ(watcher.seen, boxes);
    EXPECT_EQ(TextOf(form.Edit1), withDir(c.edit1));
    EXPECT_EQ(::GetFocus(), c.focusOnConvert ? form.Button2 : form.Edit1);
    EXPECT_EQ(files.Listing(), FilesListing) << "nothing converted";
  }
}

// Taken before the window is first activated, as the program does at its
// start: the focus goes to "Конвертировать" once it is, and Enter there
// converts the file.
TEST(TForm1, OpenFilesBeforeActivationFocusesConvertOnceActive) {
  const Files files;
  win::TForm1 form;
  form.OpenFiles({files.Path("book.txt")});
  ::ShowWindow(form.Handle(), SW_SHOW);
  ::SetForegroundWindow(form.Handle());
  ProcessWaiting();
  ASSERT_EQ(::GetFocus(), form.Button2);
  DialogWatcher watcher;
  MSG enter{};
  enter.hwnd = ::GetFocus();
  enter.message = WM_KEYDOWN;
  enter.wParam = VK_RETURN;
  EXPECT_TRUE(form.TakeDialogMessage(enter));
  ProcessWaiting();
  EXPECT_EQ(watcher.seen, Seen{L"Ulvar | information | Файл успешно конвертирован в " + files.Path("book_converted.txt")});
}

// ulvar-converter.exe started as Explorer starts it, its command line
// naming files: the names arrive as UTF-16 whatever the system's code page.
TEST(UlvarConverterExe, StartsWithTheFileOfItsCommandLine) {
  struct Case {
    const char* name;
    std::vector<const char*> files;
    Seen boxes;  // <name> for the folder's name
  };
  const Case cases[] = {
      {"a Cyrillic name", {"книга.txt"}, {}},
      {"several files, as Send To passes them: a batch, converted once the user agrees",
       {"книга.txt", "book.txt"},
       {L"Ulvar | " + TwoFilesQuestion, L"Ulvar | Конвертация закончена.\nКонвертировано: 2 файла"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Files files;
    std::wstring commandLine = L"\"" + WindowsPath(ULVAR_CONVERTER_PROGRAM) + L"\"";
    for (const char* name : c.files) commandLine += L" \"" + files.Path(name) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &process))
        << ::GetLastError();
    const HWND form = WaitForWindowOf(process.dwProcessId, L"UlvarForm1");
    ASSERT_NE(form, nullptr);
    const HWND edit1 = ::GetDlgItem(form, win::Edit1Id);
    const HWND button2 = ::GetDlgItem(form, win::Button2Id);

    Seen boxes;
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
      const HWND box = WaitForWindowOf(process.dwProcessId, L"#32770");
      ASSERT_NE(box, nullptr);
      // (Its icon is the other process's handle.)
      boxes.push_back(TextAcross(box) + L" | " + TextAcross(::GetDlgItem(box, 0xFFFF)));
      // The question is answered «Да», the summary closed.
      const int answer = ::GetDlgItem(box, IDYES) != nullptr ? IDYES : IDOK;
      ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
      for (int j = 0; j < 250 && ::IsWindow(box); ++j) ::Sleep(20);
    }
    Seen expected;
    for (std::wstring box : c.boxes) {
      if (const auto at = box.find(L"<name>"); at != std::wstring::npos)
        box.replace(at, 6, files.folder.Path().filename().wstring());
      expected.push_back(box);
    }
    EXPECT_EQ(boxes, expected);
    if (c.files.size() > 1) {
      EXPECT_EQ(files.Listing(), "book.txt book_converted.txt Ελλάδα.txt книга.txt книга_converted.txt папка");
      EXPECT_EQ(TextAcross(edit1), L"") << "a batch leaves the field alone";
      ::PostMessageW(form, WM_CLOSE, 0, 0);
      EXPECT_EQ(::WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
      ::CloseHandle(process.hThread);
      ::CloseHandle(process.hProcess);
      continue;
    }
    EXPECT_EQ(TextAcross(edit1), files.Path(c.files.front()));
    for (int i = 0; i < 250 && FocusOf(form) != button2; ++i) ::Sleep(20);
    EXPECT_EQ(FocusOf(form), button2);
    EXPECT_EQ(files.Listing(), FilesListing) << "nothing converted before Enter";

    // Enter, the user's first key, converts the file.
    ::PostMessageW(FocusOf(form), WM_KEYDOWN, VK_RETURN, 0);
    const HWND done = WaitForWindowOf(process.dwProcessId, L"#32770");
    ASSERT_NE(done, nullptr);
    const std::string first = files.folder.File(c.files.front());
    EXPECT_EQ(TextAcross(::GetDlgItem(done, 0xFFFF)),
              L"Файл успешно конвертирован в " + WidePath(first.substr(0, first.size() - 4) + "_converted.txt"));
    ::PostMessageW(done, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    for (int i = 0; i < 250 && ::IsWindow(done); ++i) ::Sleep(20);

    ::PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(::WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
}

}  // namespace
