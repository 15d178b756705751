// «Открыть с помощью» with several files, as Explorer does it: the class
// registered with ulvar-converter.exe as its local server, made by
// CoCreateInstance in a process of its own, and the selection dragged in and
// dropped on its IDropTarget as a data object of the test's. One window
// opens, as if started with the files; a drop of no file ends the server
// without one. In this process: which starts are COM's, which data names
// files, the server's wait when no drop comes, and a drop while memory runs
// out, through this program's own operator new, which fails on the
// server's thread while armed.
#include "win/open_with_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <new>
#include <utility>
#include <string>
#include <vector>

#include <windows.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <oleidl.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include "tests/support/temp_folder.h"
#include "tests/win/explorer_drop.h"
#include "tests/win/other_process.h"
#include "tests/win/refusing_new.h"
#include "win/main_window.h"

namespace {

// The thread whose allocations fail; 0 for none.
std::atomic<DWORD> failingThread{0};

}  // namespace

bool AllocationRefused() noexcept { return failingThread.load() == ::GetCurrentThreadId(); }

namespace {

using testing_support::FocusOf;
using testing_support::SelectionForm;
using testing_support::TempFolder;
using testing_support::TSelection;
using testing_support::TextAcross;
using testing_support::Utf8Path;
using testing_support::WaitForWindowOf;
using testing_support::WindowOf;
using testing_support::WindowsPath;
using Names = std::vector<std::wstring>;

std::wstring WidePath(const std::string& utf8) { return Utf8Path(utf8).wstring(); }

// A COM reference released with its holder.
template <typename Interface>
struct Held {
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (object != nullptr) object->Release();
  }
  Interface* object = nullptr;
};

TEST(StartedAsComServer, TakesCOMsStartAlone) {
  const struct {
    const char* name;
    Names arguments;
    bool server;
  } cases[] = {
      {"-Embedding", {L"-Embedding"}, true},
      {"/Embedding", {L"/Embedding"}, true},
      {"in another case", {L"-EMBEDDING"}, true},
      {"no arguments", {}, false},
      {"a file", {L"C:\\Embedding"}, false},
      {"another switch", {L"-Automation"}, false},
      {"with a file after it", {L"-Embedding", L"C:\\book.txt"}, false},
      {"without its dash", {L"Embedding"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(win::StartedAsComServer(c.arguments), c.server);
  }
}

TEST(FilesOf, ReadsTheFileListOrTheShellsItems) {
  TempFolder folder;
  folder.Write("book.txt", "abcdefgh");
  folder.Write("книга.txt", "abcdefgh");
  const Names both{WidePath(folder.File("book.txt")), WidePath(folder.File("книга.txt"))};
  const struct {
    const char* name;
    SelectionForm form;
    Names names;
    Names expected;
  } cases[] = {
      {"a file list", SelectionForm::FileList, both, both},
      {"an empty file list", SelectionForm::FileList, {}, {}},
      {"the shell's items", SelectionForm::ShellItems, both, both},
      {"a folder among the shell's items", SelectionForm::ShellItems, {folder.Path().wstring()},
       {folder.Path().wstring()}},
      {"neither", SelectionForm::Nothing, both, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* data = new TSelection(c.form, c.names);
    EXPECT_EQ(win::FilesOf(*data), c.expected);
    data->Release();
  }
}

// Started by COM for a client that never drops anything, the server ends
// with no files once it has waited.
TEST(ReceiveOpenWithFiles, GivesNoneWhenNoDropComes) {
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(win::ReceiveOpenWithFiles(300), Names{});
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  EXPECT_GE(waited.count(), 290);
  EXPECT_LT(waited.count(), 3000);
}

// Memory running out while the server reads a drop: Drop answers
// E_OUTOFMEMORY, and the server ends with no file, at once. Explorer's part
// is played on the server's own thread, from a timer its wait dispatches,
// with names short enough to need no memory of their own.
struct OutOfMemoryDrop {
  HRESULT made = E_FAIL;
  HRESULT dropped = S_OK;
  DWORD effect = DROPEFFECT_COPY;
};
OutOfMemoryDrop outOfMemoryDrop;

void CALLBACK DropWithoutMemory(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  auto& drop = outOfMemoryDrop;
  IDropTarget* target = nullptr;
  drop.made = ::CoCreateInstance(win::OpenWithClassId, nullptr, CLSCTX_LOCAL_SERVER, IID_PPV_ARGS(&target));
  if (FAILED(drop.made)) return;
  auto* selection = new TSelection(SelectionForm::FileList, {L"C:\\a", L"C:\\b"});
  failingThread = ::GetCurrentThreadId();
  drop.dropped = target->Drop(selection, 0, POINTL{}, &drop.effect);
  failingThread = 0;
  selection->Release();
  target->Release();
}

TEST(ReceiveOpenWithFiles, AnswersADropWithoutMemoryWithItsError) {
  ::SetTimer(nullptr, 0, 10, DropWithoutMemory);
  const auto started = std::chrono::steady_clock::now();
  const Names received = win::ReceiveOpenWithFiles(10000);
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  ASSERT_EQ(outOfMemoryDrop.made, S_OK);
  EXPECT_EQ(outOfMemoryDrop.dropped, E_OUTOFMEMORY);
  EXPECT_EQ(outOfMemoryDrop.effect, static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_EQ(received, Names{});
  EXPECT_LT(waited.count(), 5000) << "the drop ends the wait";
}

std::wstring ClassKey() {
  wchar_t id[64] = {};
  ::StringFromGUID2(win::OpenWithClassId, id, 64);
  return std::wstring(L"Software\\Classes\\CLSID\\") + id;
}

// The processes of ulvar-converter.exe now running.
std::vector<DWORD> Servers() {
  std::vector<DWORD> found;
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    if (::CompareStringOrdinal(entry.szExeFile, -1, L"ulvar-converter.exe", -1, TRUE) == CSTR_EQUAL)
      found.push_back(entry.th32ProcessID);
  }
  ::CloseHandle(snapshot);
  return found;
}

// The class registered as the installer registers it, with the program of
// this build as its server, while the test runs; and the servers COM starts
// meanwhile, ended at the end should one still run. Wine's COM reads the
// machine's classes only, so the class goes there, in the tests' own prefix.
class TExplorer {
 public:
  TExplorer() : before_(Servers()) {
    const std::wstring server = L"\"" + WindowsPath(ULVAR_CONVERTER_PROGRAM) + L"\"";
    ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, (ClassKey() + L"\\LocalServer32").c_str(), nullptr, REG_SZ, server.c_str(),
                      static_cast<DWORD>((server.size() + 1) * sizeof(wchar_t)));
  }
  TExplorer(const TExplorer&) = delete;
  TExplorer& operator=(const TExplorer&) = delete;
  ~TExplorer() {
    for (const DWORD id : Started()) {
      if (const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, id)) {
        ::TerminateProcess(process, 1);
        ::CloseHandle(process);
      }
    }
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, ClassKey().c_str());
  }

  // The drop target of a server started for it, as Explorer makes it.
  HRESULT MakeTarget(IDropTarget** target) {
    return ::CoCreateInstance(win::OpenWithClassId, nullptr, CLSCTX_LOCAL_SERVER, IID_PPV_ARGS(target));
  }
  // The servers started since the test began.
  std::vector<DWORD> Started() const {
    std::vector<DWORD> started;
    for (const DWORD id : Servers())
      if (std::find(before_.begin(), before_.end(), id) == before_.end()) started.push_back(id);
    return started;
  }

 private:
  std::vector<DWORD> before_;
};

// The number of the program's windows over the whole desktop.
int WindowsOfTheProgram() {
  int count = 0;
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        wchar_t name[64] = {};
        ::GetClassNameW(window, name, 64);
        if (std::wstring(name) == L"UlvarForm1" && ::IsWindowVisible(window)) ++*reinterpret_cast<int*>(data);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count;
}

// Drags the selection in and drops it, as Explorer does for the verb;
// returns the effects DragEnter and Drop answered.
std::pair<DWORD, DWORD> DragAndDrop(IDropTarget& target, TSelection& selection) {
  const DWORD offered = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  DWORD entered = offered;
  EXPECT_EQ(target.DragEnter(&selection, 0, POINTL{}, &entered), S_OK);
  DWORD dropped = offered;
  EXPECT_EQ(target.Drop(&selection, 0, POINTL{}, &dropped), S_OK);
  return {entered, dropped};
}

// Waits up to 10 s for the process to end, watching for a window of the
// program meanwhile; true when it ended with exit code 0 and showed none.
bool EndsWithoutAWindow(DWORD id) {
  const HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (process == nullptr) return true;
  bool windowSeen = false;
  DWORD waited = WAIT_TIMEOUT;
  for (int i = 0; i < 200 && waited == WAIT_TIMEOUT; ++i) {
    windowSeen = windowSeen || WindowOf(id, L"UlvarForm1") != nullptr;
    waited = ::WaitForSingleObject(process, 50);
  }
  DWORD exitCode = 1;
  ::GetExitCodeProcess(process, &exitCode);
  ::CloseHandle(process);
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "the server still runs";
  EXPECT_FALSE(windowSeen);
  return waited == WAIT_OBJECT_0 && exitCode == 0 && !windowSeen;
}

// One file dropped: the window with its path in the field and the focus on
// "Конвертировать", nothing converted. Several, or a folder: the question
// about the batch, which «Да» answers, and the summary of all of them.
TEST(OpenWithServer, ExplorersDropOpensOneWindowAsIfStartedWithTheFiles) {
  const struct {
    const char* name;
    std::vector<const char*> files;
    std::vector<std::wstring> boxes;  // <name> for the folder's name
    const char* listing;
  } cases[] = {
      {"one file", {"книга.txt"}, {}, "book.txt книга.txt папка письмо.txt"},
      {"three files",
       {"book.txt", "письмо.txt", "книга.txt"},
       {L"Ulvar | Конвертировать 3 файла из папки «<name>»?", L"Ulvar | Конвертация закончена.\nКонвертировано: 3 файла"},
       "book.txt book_converted.txt книга.txt книга_converted.txt папка письмо.txt письмо_converted.txt"},
      {"a folder",
       {"папка"},
       {L"Ulvar | Конвертировать 1 файл из папки «папка»?", L"Ulvar | Конвертация закончена.\nКонвертировано: 1 файл"},
       "book.txt книга.txt папка письмо.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    for (const char* name : {"book.txt", "письмо.txt", "книга.txt", "папка/заметки.txt"}) {
      if (std::string(name).starts_with("папка/")) ::CreateDirectoryW(WidePath(folder.File("папка")).c_str(), nullptr);
      folder.Write(name, "abcdefgh");
    }
    Names names;
    for (const char* name : c.files) names.push_back(WidePath(folder.File(name)));
    TExplorer explorer;
    Held<IDropTarget> target;
    ASSERT_EQ(explorer.MakeTarget(&target.object), S_OK);
    auto* selection = new TSelection(SelectionForm::FileList, names);
    const auto [entered, dropped] = DragAndDrop(*target.object, *selection);
    selection->Release();
    EXPECT_EQ(entered, static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(dropped, static_cast<DWORD>(DROPEFFECT_COPY));

    const auto started = explorer.Started();
    ASSERT_EQ(started.size(), 1u) << "one program for the whole selection";
    const DWORD server = started.front();
    const HWND form = WaitForWindowOf(server, L"UlvarForm1");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(WindowsOfTheProgram(), 1);
    std::vector<std::wstring> boxes;
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
      const HWND box = WaitForWindowOf(server, L"#32770");
      ASSERT_NE(box, nullptr);
      boxes.push_back(TextAcross(box) + L" | " + TextAcross(::GetDlgItem(box, 0xFFFF)));
      // The question is answered «Да», the summary closed.
      const int answer = ::GetDlgItem(box, IDYES) != nullptr ? IDYES : IDOK;
      ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
      for (int j = 0; j < 250 && ::IsWindow(box); ++j) ::Sleep(20);
    }
    std::vector<std::wstring> expected;
    for (std::wstring box : c.boxes) {
      if (const auto at = box.find(L"<name>"); at != std::wstring::npos)
        box.replace(at, 6, folder.Path().filename().wstring());
      expected.push_back(box);
    }
    EXPECT_EQ(boxes, expected);
    const HWND edit1 = ::GetDlgItem(form, win::Edit1Id);
    if (c.files.size() == 1 && c.boxes.empty()) {
      EXPECT_EQ(TextAcross(edit1), names.front());
      for (int i = 0; i < 250 && FocusOf(form) != ::GetDlgItem(form, win::Button2Id); ++i) ::Sleep(20);
      EXPECT_EQ(FocusOf(form), ::GetDlgItem(form, win::Button2Id));
    } else {
      EXPECT_EQ(TextAcross(edit1), L"") << "a batch leaves the field alone";
    }
    EXPECT_EQ(testing_support::ListFolder(folder.Path()), c.listing);

    const HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, server);
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(::WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    ::GetExitCodeProcess(process, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    ::CloseHandle(process);
  }
}

// Whatever reaches the server without a file, the server ends without
// showing a window.
TEST(OpenWithServer, EndsWithoutAWindowWhenNoFileIsDropped) {
  enum class Then { Drop, Leave, LetGo };
  const struct {
    const char* name;
    SelectionForm form;
    const char* file;  // of the selection; none when null
    Then then;
    DWORD entered;
  } cases[] = {
      {"data that names no file", SelectionForm::Nothing, "book.txt", Then::Drop, DROPEFFECT_NONE},
      {"an empty file list", SelectionForm::FileList, nullptr, Then::Drop, DROPEFFECT_COPY},
      {"files dragged in and out again", SelectionForm::FileList, "book.txt", Then::Leave, DROPEFFECT_COPY},
      {"files dragged in and let go of", SelectionForm::FileList, "book.txt", Then::LetGo, DROPEFFECT_COPY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    folder.Write("book.txt", "abcdefgh");
    const Names names = c.file != nullptr ? Names{WidePath(folder.File(c.file))} : Names{};
    TExplorer explorer;
    Held<IDropTarget> target;
    ASSERT_EQ(explorer.MakeTarget(&target.object), S_OK);
    const auto started = explorer.Started();
    ASSERT_EQ(started.size(), 1u);
    auto* selection = new TSelection(c.form, names);
    DWORD entered = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target.object->DragEnter(selection, 0, POINTL{}, &entered), S_OK);
    EXPECT_EQ(entered, c.entered);
    if (c.then == Then::Drop) {
      DWORD dropped = DROPEFFECT_COPY | DROPEFFECT_MOVE;
      EXPECT_EQ(target.object->Drop(selection, 0, POINTL{}, &dropped), S_OK);
      EXPECT_EQ(dropped, static_cast<DWORD>(DROPEFFECT_NONE));
    } else if (c.then == Then::Leave) {
      EXPECT_EQ(target.object->DragLeave(), S_OK);
    }
    selection->Release();
    target.object->Release();
    target.object = nullptr;
    EXPECT_TRUE(EndsWithoutAWindow(started.front()));
    EXPECT_EQ(testing_support::ListFolder(folder.Path()), "book.txt");
  }
}

}  // namespace
