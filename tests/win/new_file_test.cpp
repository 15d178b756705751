// How the Windows file layer writes and publishes a new file: every way it
// tries, what each refusal of the disk leads to, the attributes of what it
// publishes, and what is left after the process is stopped at any point.
// The disk's refusals are made through the layer's step hook; the stops
// happen to a child process, this same program, held at a step.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include "engine/code_pages.h"
#include "engine/conversion_run.h"
#include "engine/errors.h"
#include "engine/failure_causes.h"
#include "engine/host_files.h"
#include "engine/host_files_windows.h"
#include "tests/support/recording_view.h"
#include "tests/support/temp_folder.h"

namespace {

using engine::EFCreateError;
using engine::EFileExistsError;
using engine::EWriteError;
using engine::NewFile;
using engine::WriteNewFile;
using engine::host_files_internal::Step;
using testing_support::ListFolder;
using testing_support::ReadBytes;
using testing_support::TempFolder;

// What the hook does: the steps it refuses, with their errors, and a file it
// makes under a name when a step is reached, as another program would.
struct Disk {
  std::map<Step, DWORD> refused;
  std::vector<Step> seen;
  std::map<Step, std::string> makeFileAt;
};
Disk* disk = nullptr;

void MakeTheirs(const std::string& path) {
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  ::WriteFile(file, "theirs", 6, &written, nullptr);
  ::CloseHandle(file);
}

DWORD Hook(Step step) {
  disk->seen.push_back(step);
  const auto make = disk->makeFileAt.find(step);
  if (make != disk->makeFileAt.end()) MakeTheirs(make->second);
  const auto refusal = disk->refused.find(step);
  return refusal == disk->refused.end() ? 0 : refusal->second;
}

// Puts the hook in place for a scope, with a fresh memory of refusals.
class DiskScope {
 public:
  explicit DiskScope(Disk& d) {
    disk = &d;
    engine::host_files_internal::ForgetRefusalsForTests();
    engine::host_files_internal::SetStepHookForTests(Hook);
  }
  DiskScope(const DiskScope&) = delete;
  DiskScope& operator=(const DiskScope&) = delete;
  ~DiskScope() {
    engine::host_files_internal::SetStepHookForTests(nullptr);
    engine::host_files_internal::ForgetRefusalsForTests();
    disk = nullptr;
  }
};

DWORD AttributesOf(const std::string& path) { return ::GetFileAttributesA(path.c_str()); }

constexpr DWORD UnwantedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_SYSTEM;

// The class of what `write` throws, with the text the user is shown: its
// message and its cause, in UTF-8.
std::string Failure(const std::function<void()>& write) {
  try {
    write();
    return "written";
  } catch (const EFileExistsError& failure) {
    return "EFileExistsError: " + engine::TargetToUtf8(engine::FailureText(failure));
  } catch (const EFCreateError& failure) {
    return "EFCreateError: " + engine::TargetToUtf8(engine::FailureText(failure));
  } catch (const EWriteError& failure) {
    return "EWriteError: " + engine::TargetToUtf8(engine::FailureText(failure));
  }
}

// The steps the layer took, by name, in order.
std::string StepsSeen(const Disk& d) {
  static const std::map<Step, const char*> names = {
      {Step::CreateDraft, "draft"},   {Step::MarkForDeletion, "mark"}, {Step::Write, "write"},
      {Step::Flush, "flush"},         {Step::Unmark, "unmark"},        {Step::RenameByHandle, "rename"},
      {Step::Move, "move"},           {Step::CreateInPlace, "create"},
  };
  std::string steps;
  for (const Step step : d.seen) steps += (steps.empty() ? "" : " ") + std::string(names.at(step));
  return steps;
}

// Every way to publish, reached by refusing the ways before it, and every
// refusal that ends the run: the steps taken, what the caller gets, with the
// cause the user is told, and what the folder holds.
TEST(NewFile, EveryRefusalOfTheDisk) {
  enum Outcome { Published, CreateFails, WriteFails };
  const std::string noPermission = "Нет прав на доступ к файлу или к его папке.";
  const std::string diskFull = "На диске не осталось места или исчерпана квота пользователя.";
  const std::string diskUnavailable = "Диск отключён, не готов или сообщил об ошибке чтения или записи.";
  const std::string invalidParameter = "Система сообщила об ошибке с кодом 87.";
  struct {
    const char* label;
    std::map<Step, DWORD> refused;
    Outcome outcome;
    const char* steps;
    std::string cause = "";
  } const cases[] = {
      {"nothing refused", {}, Published, "draft mark write flush unmark rename"},
      {"no mark for deletion", {{Step::MarkForDeletion, ERROR_INVALID_PARAMETER}}, Published,
       "draft mark write flush rename"},
      {"no rename through the handle: moved", {{Step::RenameByHandle, ERROR_NOT_SUPPORTED}}, Published,
       "draft mark write flush unmark rename move"},
      {"renames refused: copied under the name",
       {{Step::RenameByHandle, ERROR_INVALID_PARAMETER}, {Step::Move, ERROR_ACCESS_DENIED}}, Published,
       "draft mark write flush unmark rename move mark create mark unmark"},
      {"no draft: written under the name", {{Step::CreateDraft, ERROR_ACCESS_DENIED}}, Published,
       "draft create mark write flush unmark"},
      {"no draft, no mark",
       {{Step::CreateDraft, ERROR_ACCESS_DENIED}, {Step::MarkForDeletion, ERROR_INVALID_PARAMETER}}, Published,
       "draft create mark write flush"},
      // Without the right to delete, the file is made without it.
      {"folder takes no file",
       {{Step::CreateDraft, ERROR_ACCESS_DENIED}, {Step::CreateInPlace, ERROR_ACCESS_DENIED}}, CreateFails,
       "draft create create", noPermission},
      {"write-protected disk",
       {{Step::CreateDraft, ERROR_WRITE_PROTECT}, {Step::CreateInPlace, ERROR_WRITE_PROTECT}}, CreateFails,
       "draft create", "Диск защищён от записи или открыт только для чтения."},
      {"disk full", {{Step::Write, ERROR_DISK_FULL}}, WriteFails, "draft mark write", diskFull},
      {"disk gone while written", {{Step::Write, ERROR_DEVICE_NOT_CONNECTED}}, WriteFails, "draft mark write",
       diskUnavailable},
      {"flush fails", {{Step::Flush, ERROR_IO_DEVICE}}, WriteFails, "draft mark write flush", diskUnavailable},
      {"unmark refused", {{Step::Unmark, ERROR_INVALID_PARAMETER}}, CreateFails, "draft mark write flush unmark",
       invalidParameter},
      {"every way refused",
       {{Step::RenameByHandle, ERROR_NOT_SUPPORTED}, {Step::Move, ERROR_NOT_SUPPORTED},
        {Step::CreateInPlace, ERROR_ACCESS_DENIED}},
       CreateFails, "draft mark write flush unmark rename move mark create create", noPermission},
      {"disk full under the name", {{Step::CreateDraft, ERROR_ACCESS_DENIED}, {Step::Write, ERROR_DISK_FULL}},
       WriteFails, "draft create mark write", diskFull},
      {"unmark refused under the name",
       {{Step::CreateDraft, ERROR_ACCESS_DENIED}, {Step::Unmark, ERROR_INVALID_PARAMETER}}, CreateFails,
       "draft create mark write flush unmark", invalidParameter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder folder;
    const std::string path = folder.File("book_converted.txt");
    Disk d{c.refused, {}, {}};
    const DiskScope scope(d);
    switch (c.outcome) {
      case Published:
        WriteNewFile(path, "text\r\n");
        EXPECT_EQ(ReadBytes(path), "text\r\n");
        EXPECT_EQ(AttributesOf(path) & UnwantedAttributes, 0u) << std::hex << AttributesOf(path);
        EXPECT_EQ(ListFolder(folder.Path()), "book_converted.txt");
        break;
      case CreateFails:
        EXPECT_EQ(Failure([&] { WriteNewFile(path, "text\r\n"); }),
                  "EFCreateError: Cannot create file " + path + "\n" + c.cause);
        EXPECT_EQ(ListFolder(folder.Path()), "");
        break;
      case WriteFails:
        EXPECT_EQ(Failure([&] { WriteNewFile(path, "text\r\n"); }), "EWriteError: Stream write error\n" + c.cause);
        EXPECT_EQ(ListFolder(folder.Path()), "");
        break;
    }
    EXPECT_EQ(StepsSeen(d), c.steps);
  }
}

// The first way is the one taken where nothing is refused, on a local disk
// and through a share (\\localhost\C$) alike.
TEST(NewFile, PublishesThroughTheHandleOnDisksAndShares) {
  TempFolder folder;
  const std::string local = folder.File("");
  const std::string share = "\\\\localhost\\" + local.substr(0, 1) + "$" + local.substr(2);
  for (const std::string& path : {local + "local.txt", share + "shared.txt"}) {
    SCOPED_TRACE(path);
    if (path.rfind("\\\\", 0) == 0 && ::GetFileAttributesA(share.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    Disk d{{}, {}, {}};
    const DiskScope scope(d);
    WriteNewFile(path, "text");
    EXPECT_EQ(StepsSeen(d), "draft mark write flush unmark rename");
    EXPECT_EQ(AttributesOf(path) & UnwantedAttributes, 0u) << std::hex << AttributesOf(path);
  }
}

// Another program takes the name while the file is written or published,
// whichever way it is published: the name keeps what it holds.
TEST(NewFile, ANameTakenMeanwhileIsNeverReplaced) {
  struct {
    const char* label;
    std::map<Step, DWORD> refused;
    Step takenAt;
  } const cases[] = {
      {"renamed through the handle", {}, Step::RenameByHandle},
      {"moved", {{Step::RenameByHandle, ERROR_NOT_SUPPORTED}}, Step::Move},
      {"copied under the name",
       {{Step::RenameByHandle, ERROR_NOT_SUPPORTED}, {Step::Move, ERROR_NOT_SUPPORTED}},
       Step::CreateInPlace},
      {"written under the name", {{Step::CreateDraft, ERROR_ACCESS_DENIED}}, Step::CreateInPlace},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder folder;
    const std::string path = folder.File("book_converted.txt");
    Disk d{c.refused, {}, {{c.takenAt, path}}};
    const DiskScope scope(d);
    EXPECT_THAT([&] { WriteNewFile(path, "ours"); },
                testing::ThrowsMessage<EFileExistsError>(testing::StrEq("Cannot create file " + path)));
    EXPECT_EQ(ReadBytes(path), "theirs");
    EXPECT_EQ(ListFolder(folder.Path()), "book_converted.txt");
  }
}

// Where the folder takes no draft, the output is made under its own name:
// another program taking that name once the run has checked it is an output
// that exists to the user, as where the output is named at the end.
TEST(NewFile, ANameTakenBeforeTheOutputIsMadeIsAnOutputThatExists) {
  TempFolder folder;
  const std::string input = folder.Write("book.txt", "abcdefgh");
  const std::string output = folder.File("book_converted.txt");
  Disk d{{{Step::CreateDraft, ERROR_ACCESS_DENIED}}, {}, {{Step::CreateInPlace, output}}};
  const DiskScope scope(d);
  testing_support::RecordingView view;
  engine::TextBuffer buffer;
  engine::ConvertFile(input, buffer, view);
  EXPECT_EQ(view.log, (std::vector<std::string>{"BeginBusy", "ShowError Файл " + output + " уже существует!",
                                                "EndBusy"}));
  EXPECT_EQ(ReadBytes(output), "theirs");
  EXPECT_EQ(ListFolder(folder.Path()), "book.txt book_converted.txt");
}

// A way the disk does not offer is tried once per folder: the next files go
// straight to the way that worked. A failure of one file is no refusal.
TEST(NewFile, RemembersWhatTheFolderRefused) {
  TempFolder folder;
  TempFolder other;
  Disk d{{{Step::RenameByHandle, ERROR_NOT_SUPPORTED}}, {}, {}};
  const DiskScope scope(d);
  WriteNewFile(folder.File("a.txt"), "a");
  WriteNewFile(folder.File("b.txt"), "b");
  WriteNewFile(other.File("c.txt"), "c");
  const auto count = [&](Step step) { return std::count(d.seen.begin(), d.seen.end(), step); };
  EXPECT_EQ(count(Step::RenameByHandle), 2);  // once per folder
  EXPECT_EQ(count(Step::Move), 3);
  EXPECT_EQ(ListFolder(folder.Path()), "a.txt b.txt");

  // A move that fails for this file alone is tried again for the next.
  d.refused = {{Step::Move, ERROR_DISK_FULL}};
  d.seen.clear();
  WriteNewFile(folder.File("d.txt"), "d");
  EXPECT_EQ(count(Step::Move), 1);
  EXPECT_EQ(count(Step::CreateInPlace), 1);
  d.refused.clear();
  d.seen.clear();
  WriteNewFile(folder.File("e.txt"), "e");
  EXPECT_EQ(count(Step::Move), 1);
  EXPECT_EQ(count(Step::CreateInPlace), 0);
  EXPECT_EQ(ListFolder(folder.Path()), "a.txt b.txt d.txt e.txt");
  EXPECT_EQ(ReadBytes(folder.File("d.txt")), "d");
}

// A rename denied is no refusal of the disk: a virus scanner or an indexer
// may hold the file for a moment. The next file in the folder is renamed
// again, not copied.
TEST(NewFile, ARenameDeniedIsTriedAgainForTheNextFile) {
  const struct {
    const char* label;
    std::map<Step, DWORD> first;   // refused while the first file is published
    std::map<Step, DWORD> second;  // refused while the second is
    const char* secondSteps;
  } cases[] = {
      {"the rename through the handle", {{Step::RenameByHandle, ERROR_ACCESS_DENIED}}, {},
       "draft mark write flush unmark rename"},
      {"the move",
       {{Step::RenameByHandle, ERROR_NOT_SUPPORTED}, {Step::Move, ERROR_ACCESS_DENIED}},
       {{Step::RenameByHandle, ERROR_NOT_SUPPORTED}}, "draft mark write flush unmark move"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder folder;
    Disk d{c.first, {}, {}};
    const DiskScope scope(d);
    WriteNewFile(folder.File("a.txt"), "a");
    d.refused = c.second;
    d.seen.clear();
    WriteNewFile(folder.File("b.txt"), "b");
    EXPECT_EQ(StepsSeen(d), c.secondSteps);
    EXPECT_EQ(ListFolder(folder.Path()), "a.txt b.txt");
    EXPECT_EQ(ReadBytes(folder.File("a.txt")), "a");
    EXPECT_EQ(ReadBytes(folder.File("b.txt")), "b");
  }
}

// Several files written before any is published, as a batch writes them,
// flushed from other threads.
TEST(NewFile, ManyDraftsAtOnceArePublishedInTurn) {
  TempFolder folder;
  std::vector<NewFile> files;
  for (int i = 0; i < 8; ++i) {
    files.push_back(NewFile::Create(folder.File(std::to_string(i) + ".txt")));
    files.back().Write(std::string(static_cast<std::size_t>(i) + 1, 'x'));
  }
  std::vector<std::thread> flushes;
  for (NewFile& file : files) flushes.emplace_back([&file] { file.Flush(); });
  for (std::thread& flush : flushes) flush.join();
  EXPECT_EQ(ListFolder(folder.Path()).find(".txt"), std::string::npos) << "published before its turn";
  for (NewFile& file : files) file.Publish();
  engine::FlushFolderOf(folder.File("0.txt"));
  files.pop_back();  // a published file stays when dropped
  EXPECT_EQ(ListFolder(folder.Path()), "0.txt 1.txt 2.txt 3.txt 4.txt 5.txt 6.txt 7.txt");
  EXPECT_EQ(ReadBytes(folder.File("7.txt")), "xxxxxxxx");

  // One that is dropped unpublished leaves nothing.
  { NewFile dropped = NewFile::Create(folder.File("8.txt")); }
  EXPECT_EQ(ListFolder(folder.Path()), "0.txt 1.txt 2.txt 3.txt 4.txt 5.txt 6.txt 7.txt");
}

// --- A process stopped while a new file is written ---------------------------

// The child: writes a new file at the path in ULVAR_TEST_HOLD_PATH, says
// "held" on its output when it reaches the step named by ULVAR_TEST_HOLD_AT
// and waits there until it is stopped. ULVAR_TEST_NO_DRAFT makes the folder
// refuse drafts, ULVAR_TEST_NO_RENAME both renames, so that the draft is
// copied under the name.
constexpr const char* HoldPathVariable = "ULVAR_TEST_HOLD_PATH";
constexpr const char* HoldAtVariable = "ULVAR_TEST_HOLD_AT";
constexpr const char* NoDraftVariable = "ULVAR_TEST_NO_DRAFT";
constexpr const char* NoRenameVariable = "ULVAR_TEST_NO_RENAME";

Step heldAt;
bool draftRefused = false;
bool renamesRefused = false;

DWORD HoldingHook(Step step) {
  if (step == Step::CreateDraft && draftRefused) return ERROR_ACCESS_DENIED;
  if ((step == Step::RenameByHandle || step == Step::Move) && renamesRefused) return ERROR_NOT_SUPPORTED;
  if (step == heldAt) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "held\n", 5, &written, nullptr);
    ::Sleep(INFINITE);
  }
  return 0;
}

// Runs before main in the child, which never gets to the tests.
[[maybe_unused]] const bool isHoldingChild = [] {
  const char* path = std::getenv(HoldPathVariable);
  const char* at = std::getenv(HoldAtVariable);
  if (path == nullptr || at == nullptr) return false;
  heldAt = static_cast<Step>(std::atoi(at));
  draftRefused = std::getenv(NoDraftVariable) != nullptr;
  renamesRefused = std::getenv(NoRenameVariable) != nullptr;
  engine::host_files_internal::SetStepHookForTests(HoldingHook);
  WriteNewFile(path, std::string(100000, 'x'));
  ::ExitProcess(3);  // never held: the test fails on the exit status
}();

// How the child is stopped: killed, or sent a console event, which it meets
// as the console delivers it, through a thread running the system's control
// routine; without a handler of its own, the process exits.
constexpr DWORD Killed = 0xFFFF;

struct Stop {
  const char* label;
  Step at;
  bool noDraft;
  DWORD how;  // Killed or a CTRL_..._EVENT
  bool noRename = false;
};

void PrintTo(const Stop& stop, std::ostream* out) { *out << stop.label; }

class StoppedWhileWriting : public testing::TestWithParam<Stop> {};

HANDLE StartHoldingChild(const std::string& path, const Stop& stop, HANDLE& output) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return nullptr;
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  ::SetEnvironmentVariableA(HoldPathVariable, path.c_str());
  ::SetEnvironmentVariableA(HoldAtVariable, std::to_string(static_cast<int>(stop.at)).c_str());
  ::SetEnvironmentVariableA(NoDraftVariable, stop.noDraft ? "1" : nullptr);
  ::SetEnvironmentVariableA(NoRenameVariable, stop.noRename ? "1" : nullptr);
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  const BOOL started =
      ::CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  ::SetEnvironmentVariableA(HoldPathVariable, nullptr);
  ::SetEnvironmentVariableA(HoldAtVariable, nullptr);
  ::SetEnvironmentVariableA(NoDraftVariable, nullptr);
  ::SetEnvironmentVariableA(NoRenameVariable, nullptr);
  ::CloseHandle(writeEnd);
  if (!started) {
    ::CloseHandle(readEnd);
    return nullptr;
  }
  ::CloseHandle(process.hThread);
  output = readEnd;
  return process.hProcess;
}

TEST_P(StoppedWhileWriting, LeavesOnlyTheInput) {
  const Stop& stop = GetParam();
  TempFolder folder;
  folder.Write("book.txt", "input");
  const std::string path = folder.File("book_converted.txt");
  HANDLE output = nullptr;
  const HANDLE child = StartHoldingChild(path, stop, output);
  ASSERT_NE(child, nullptr);

  char said[8] = {};
  DWORD count = 0;
  const bool held = ::ReadFile(output, said, 5, &count, nullptr) && std::string(said, count) == "held\n";
  ::CloseHandle(output);
  if (held) {
    EXPECT_NE(ListFolder(folder.Path()), "book.txt") << "nothing was being written";
    if (stop.how == Killed) {
      ::TerminateProcess(child, 9);
    } else {
      const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
          ::GetProcAddress(::GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
      ASSERT_NE(routine, nullptr);
      const HANDLE thread = ::CreateRemoteThread(child, nullptr, 0, routine,
                                                 reinterpret_cast<void*>(static_cast<DWORD_PTR>(stop.how)), 0, nullptr);
      EXPECT_NE(thread, nullptr);
      if (thread != nullptr) ::CloseHandle(thread);
    }
  }
  EXPECT_EQ(::WaitForSingleObject(child, 30000), WAIT_OBJECT_0);
  DWORD status = 0;
  ::GetExitCodeProcess(child, &status);
  ::CloseHandle(child);
  ASSERT_TRUE(held) << "the child was not held; exit status " << status;
  // Held, the child could end only by being stopped; an event ends it with
  // the status of its default handler (Wine's says 0, Windows' says
  // STATUS_CONTROL_C_EXIT for Ctrl+C).
  if (stop.how == Killed) {
    EXPECT_EQ(status, 9u);
  }
  EXPECT_EQ(ListFolder(folder.Path()), "book.txt");
}

INSTANTIATE_TEST_SUITE_P(
    NewFile, StoppedWhileWriting,
    testing::Values(Stop{"KilledAtTheFlush", Step::Flush, false, Killed},
                    Stop{"KilledBeforePublication", Step::Unmark, false, Killed},
                    Stop{"CtrlC", Step::Flush, false, CTRL_C_EVENT},
                    Stop{"ConsoleClosed", Step::Flush, false, CTRL_CLOSE_EVENT},
                    Stop{"LogOff", Step::Flush, false, CTRL_LOGOFF_EVENT},
                    Stop{"Shutdown", Step::Unmark, false, CTRL_SHUTDOWN_EVENT},
                    Stop{"KilledWritingUnderTheName", Step::Flush, true, Killed},
                    Stop{"CtrlCWritingUnderTheName", Step::Flush, true, CTRL_C_EVENT},
                    // The draft, unmarked for the renames, about to be copied.
                    Stop{"KilledCopyingUnderTheName", Step::CreateInPlace, false, Killed, true},
                    Stop{"CtrlCCopyingUnderTheName", Step::CreateInPlace, false, CTRL_C_EVENT, true}),
    [](const testing::TestParamInfo<Stop>& info) { return std::string(info.param.label); });

}  // namespace
