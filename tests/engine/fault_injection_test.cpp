// Whole conversion runs on real files while the file system misbehaves: files
// that vanish, shrink or turn into something else between two reads, files
// that appear where the output goes, writes cut short, folders that are not
// there, and names the target code page cannot spell. Whatever happens, the
// run must say the right thing, lose nothing, overwrite nothing and end idle.
#include "engine/conversion_run.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/code_pages.h"
#include "engine/errors.h"
#include "engine/host_files.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/open_hook.h"
#include "tests/support/recording_view.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using engine::ConvertFile;
using engine::OutputPathFor;
using engine::TextBuffer;
using testing_support::CallHook;
using testing_support::CallRefusal;
using testing_support::RefusableCall;
using testing_support::FileSizeLimit;
using testing_support::HostCall;
using testing_support::ListFolder;
using testing_support::OpenHook;
using testing_support::ReadBytes;
using testing_support::RecordingView;
using testing_support::SomeoneWaitsAtTheGate;
using testing_support::TempFolder;
using namespace std::string_literals;
using Log = std::vector<std::string>;

// «Привет, мир! Как дела?» in Windows-1251, and П р in UTF-16LE with a mark.
const std::string Win1251Text = "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0! \xCA\xE0\xEA \xE4\xE5\xEB\xE0?";
const std::string Utf16Text = "\xFF\xFE\x1F\x04\x40\x04\x0D\x00\x0A\x00"s;

// One run on a file in a fresh folder; the log leaves out ProcessEvents.
struct FileRun {
  TempFolder folder;
  RecordingView view;
  TextBuffer buffer;
  std::string input;

  FileRun() { view.logProcessEvents = false; }
  std::string Output() const { return OutputPathFor(input); }
  void Convert() { ConvertFile(input, buffer, view); }
};

std::string Notice(const std::string& message) { return "ShowNotice Ошибка: " + message; }

// A call refused as a disk without it refuses it.
struct Refused {
  RefusableCall call;
  int error;
  bool afterTheCall = false;  // made, but reported as failed (a lost reply)
};

// Arms the refusals for as long as it lives.
struct RefusingDisk {
  std::vector<std::unique_ptr<CallRefusal>> armed;
  explicit RefusingDisk(const std::vector<Refused>& refusals) {
    for (const auto& r : refusals) armed.push_back(std::make_unique<CallRefusal>(r.call, r.error, r.afterTheCall));
  }
  // How many refused calls were made so far, per refusal.
  std::vector<int> Calls() const {
    std::vector<int> calls;
    for (const auto& refusal : armed) calls.push_back(refusal->Calls());
    return calls;
  }
};

// Runs `body` in a child process, which remembers its own refusals and may
// die; returns what it reported, or how it ended otherwise.
std::string InChild(const std::function<std::string()>& body) {
  int report[2];
  if (::pipe(report) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    const std::string said = body();
    if (::write(report[1], said.data(), said.size()) != static_cast<ssize_t>(said.size())) ::_exit(2);
    ::_exit(0);
  }
  ::close(report[1]);
  std::string said;
  char buffer[512];
  for (ssize_t count; (count = ::read(report[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(count));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return said + "killed by " + ::strsignal(WTERMSIG(status));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return said + "exit " + std::to_string(WEXITSTATUS(status));
  return said;
}

// The folder's entries with a draft's random letters hidden.
std::string ListMasked(const fs::path& folder) {
  static const std::regex draft(R"(\.ulvar-[a-z]{6}\.tmp)");
  return std::regex_replace(ListFolder(folder), draft, ".ulvar-*.tmp");
}

// What a WriteNewFile ends with: "written" or the class of its failure.
std::string Outcome(const std::function<void()>& write) {
  try {
    write();
    return "written";
  } catch (const engine::EFileExistsError&) {
    return "EFileExistsError";
  } catch (const engine::EFCreateError&) {
    return "EFCreateError";
  } catch (const engine::EWriteError&) {
    return "EWriteError";
  }
}

// The causes the user is told of what stands at the input's name.
const std::string NoFile = "Файла с таким именем в папке нет.";
const std::string Folder = "Это имя папки, а не файла.";
const std::string NotAFile = "Это не обычный файл, а устройство, канал или сокет.";
const std::string NoFolder = "Папки, указанной в пути, нет.";
const std::string DanglingLink = "Это ссылка на файл, которого нет.";
// A file-size limit refuses a write as a full disk does, with a cause of its own.
const std::string FileTooLarge = "Файл слишком велик для этого диска или больше допустимого размера файлов.";

// What the input path can be turned into, made in place of `path`, and the
// cause the user is told.
struct Replacement {
  const char* name;
  std::function<void(const TempFolder&, const std::string& path)> make;
  std::string why;
};

const Replacement Replacements[] = {
    {"nothing", [](const TempFolder&, const std::string&) {}, NoFile},
    {"a folder", [](const TempFolder&, const std::string& path) { fs::create_directory(path); }, Folder},
    {"a FIFO", [](const TempFolder&, const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
     NotAFile},
    {"a dangling link",
     [](const TempFolder& folder, const std::string& path) { fs::create_symlink(folder.File("nowhere"), path); },
     DanglingLink},
    {"a link into a folder that is not there",
     [](const TempFolder& folder, const std::string& path) { fs::create_symlink(folder.File("gone/book.txt"), path); },
     DanglingLink},
    {"a link to a device", [](const TempFolder&, const std::string& path) { fs::create_symlink("/dev/zero", path); },
     NotAFile},
};

TEST(ConvertFileUnderFaults, InputThatIsNoRegularFileIsNotFound) {
  for (const auto& replacement : Replacements) {
    if (replacement.name == "nothing"s) continue;
    SCOPED_TRACE(replacement.name);
    FileRun run;
    run.input = run.folder.File("book.txt");
    replacement.make(run.folder, run.input);
    run.Convert();
    EXPECT_EQ(run.view.log, Log{"ShowError Файл " + run.input + " не найден!\n" + replacement.why});
    EXPECT_EQ(ListFolder(run.folder.Path()), "book.txt");
  }
  {
    SCOPED_TRACE("a device named directly");
    RecordingView view;
    TextBuffer buffer;
    ConvertFile("/dev/zero", buffer, view);
    EXPECT_EQ(view.log, Log{"ShowError Файл /dev/zero не найден!\n" + NotAFile});
    EXPECT_FALSE(fs::exists("/dev/_converted.ero"));
  }
}

TEST(ConvertFileUnderFaults, InputReplacedAfterTheChecksEndsWithANotice) {
  const struct {
    const char* name;
    std::string content;
  } inputs[] = {{"Windows-1251", Win1251Text}, {"UTF-16LE", Utf16Text}, {"ASCII", "abcdefghij"}};
  for (const auto& input : inputs) {
    for (const auto& replacement : Replacements) {
      SCOPED_TRACE(input.name + " input, replaced by "s + replacement.name);
      FileRun run;
      run.input = run.folder.Write("book.txt", input.content);
      bool replaced = false;
      run.view.onBeginBusy = [&] {
        fs::rename(run.input, run.folder.File("original.txt"));
        replacement.make(run.folder, run.input);
        replaced = true;
      };
      run.Convert();
      EXPECT_TRUE(replaced);
      EXPECT_EQ(run.view.log,
                (Log{"BeginBusy", Notice("Cannot open file " + run.input + "\n" + replacement.why), "EndBusy"}));
      EXPECT_EQ(ReadBytes(run.folder.File("original.txt")), input.content);
      EXPECT_FALSE(fs::exists(fs::symlink_status(run.Output())));
    }
  }
}

// What the run converts is what it classified: one open, one read, whatever
// the encoding, so nothing can change the input between the two.
TEST(ConvertFileUnderFaults, InputIsOpenedOnceAndReadOnce) {
  const std::string utf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80!";
  const struct {
    const char* name;
    std::string content;
  } inputs[] = {{"Windows-1251", Win1251Text}, {"UTF-16LE", Utf16Text}, {"UTF-8 without a mark", utf8},
                {"ASCII", "abcdefghij"},        {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2!"}};
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.name);
    FileRun run;
    run.input = run.folder.Write("book.txt", input.content);
    const OpenHook opens(run.input, 0, [] {});
    // The first read returns the whole file; the second finds its end.
    const CallHook reads(HostCall::Read, 0, [] {});
    run.Convert();
    EXPECT_EQ(opens.Opens(), 1);
    EXPECT_LE(reads.Calls(), 2);
    EXPECT_EQ(reads.BytesRead(), static_cast<long long>(input.content.size()));
  }
}

// A file that changes after the run has opened it is converted exactly as
// its bytes were read: the same as a file that held them from the start.
TEST(ConvertFileUnderFaults, InputChangedAfterTheOpenIsConvertedAsRead) {
  const struct {
    const char* name;
    std::string content;
    std::size_t cutTo;
  } cases[] = {
      {"emptied", "abcdefghij", 0},
      {"cut below the smallest size", "abcdefghij", 3},
      {"cut to eight bytes", "abcdefghij", 8},
      {"Windows-1251 cut", Win1251Text, 12},
      {"UTF-16LE cut to its mark", Utf16Text, 2},
      {"UTF-16LE cut inside a unit", Utf16Text, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileRun changed;
    changed.input = changed.folder.Write("book.txt", c.content);
    {
      const CallHook hook(HostCall::Read, 1, [&] { fs::resize_file(changed.input, c.cutTo); });
      changed.Convert();
    }
    FileRun steady;
    steady.input = steady.folder.Write("book.txt", c.content.substr(0, c.cutTo));
    steady.Convert();

    ASSERT_EQ(changed.view.log.size(), steady.view.log.size());
    const bool converted = changed.view.log[1].starts_with("ShowInfo");
    EXPECT_EQ(converted, steady.view.log[1].starts_with("ShowInfo"));
    if (converted) {
      EXPECT_EQ(ReadBytes(changed.Output()), ReadBytes(steady.Output()));
    } else {
      EXPECT_EQ(changed.view.log, steady.view.log);
      EXPECT_EQ(ListFolder(changed.folder.Path()), "book.txt");
    }
  }
}

// A file that grows past the size limit once the run has opened it (a log
// being written, a download) is refused, and the run reads no more of it
// than one byte past the limit, however large it becomes.
TEST(ConvertFileUnderFaults, InputGrowingPastTheLimitIsRefusedAndReadNoFurther) {
  const struct {
    const char* name;
    std::uint64_t growTo;
  } cases[] = {{"to 600,000 bytes", 600'000}, {"to a sparse gibibyte", 1ull << 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileRun run;
    run.input = run.folder.Write("book.txt", std::string(100, 'a'));
    const CallHook reads(HostCall::Read, 1, [&] { fs::resize_file(run.input, c.growTo); });
    run.Convert();
    EXPECT_EQ(run.view.log, (Log{"BeginBusy", "ShowError Неизвестный формат файла!\nОшибка: файл слишком большой!", "EndBusy"}));
    EXPECT_EQ(ListFolder(run.folder.Path()), "book.txt");
    EXPECT_LE(reads.BytesRead(), 512'002);
  }
}

TEST(ConvertFileUnderFaults, WhateverAppearsAtTheOutputIsLeftAlone) {
  int fifoReader = -1;
  const struct {
    const char* name;
    std::function<void(const TempFolder&, const std::string& output)> make;
    std::function<void(const TempFolder&, const std::string& output)> check;
  } appearances[] = {
      {"a file",
       [](const TempFolder& folder, const std::string&) { folder.Write("book_converted.txt", "someone else's"); },
       [](const TempFolder&, const std::string& output) { EXPECT_EQ(ReadBytes(output), "someone else's"); }},
      {"a link to another file",
       [](const TempFolder& folder, const std::string& output) {
         fs::create_symlink(folder.Write("other.txt", "keep me"), output);
       },
       [](const TempFolder& folder, const std::string&) { EXPECT_EQ(ReadBytes(folder.File("other.txt")), "keep me"); }},
      {"a dangling link",
       [](const TempFolder& folder, const std::string& output) {
         fs::create_symlink(folder.File("elsewhere.txt"), output);
       },
       [](const TempFolder& folder, const std::string&) { EXPECT_FALSE(fs::exists(folder.File("elsewhere.txt"))); }},
      // The test holds the reading end, so that a run that wrote into the
      // FIFO would not hang but leave its bytes there.
      {"a FIFO",
       [&fifoReader](const TempFolder&, const std::string& output) {
         ASSERT_EQ(::mkfifo(output.c_str(), 0600), 0);
         fifoReader = ::open(output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         ASSERT_GE(fifoReader, 0);
       },
       [&fifoReader](const TempFolder&, const std::string& output) {
         EXPECT_TRUE(fs::is_fifo(output));
         char byte;
         EXPECT_LE(::read(fifoReader, &byte, 1), 0);
         ::close(fifoReader);
       }},
  };
  for (const bool atTheSave : {false, true}) {
    for (const auto& appearance : appearances) {
      SCOPED_TRACE(appearance.name + (atTheSave ? ", just before the output gets its name"s : ", right after the checks"s));
      FileRun run;
      run.input = run.folder.Write("book.txt", Win1251Text);
      const std::string output = run.Output();
      const auto make = [&] { appearance.make(run.folder, output); };
      std::optional<CallHook> hook;
      if (atTheSave) {
        hook.emplace(HostCall::Publish, 1, make);
      } else {
        run.view.onBeginBusy = make;
      }
      run.Convert();
      EXPECT_EQ(run.view.log, (Log{"BeginBusy", "ShowError Файл " + output + " уже существует!", "EndBusy"}));
      appearance.check(run.folder, output);
      EXPECT_EQ(ReadBytes(run.input), Win1251Text);
    }
  }
}

// Where a run is killed, from its first read to the flush of the output's
// folder, and whether the output had its name by then.
struct KillPoint {
  const char* name;
  HostCall call;
  int nth;
  bool afterTheCall;
  bool published;
};

const KillPoint KillPoints[] = {
    {"at the read", HostCall::Read, 1, false, false},
    {"before the text is flushed", HostCall::Flush, 1, false, false},
    {"after the flush, before the name", HostCall::Publish, 1, false, false},
    {"right after the name", HostCall::Publish, 1, true, true},
    {"before the folder is flushed", HostCall::Flush, 2, false, true},
};

// Runs the conversion in a child process that kills itself at `point`;
// true when it died so.
bool ConvertAndDieAt(FileRun& run, const KillPoint& point, bool namelessDrafts) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::optional<testing_support::TmpfileRefusal> refusal;
    if (!namelessDrafts) refusal.emplace();
    const auto die = [] { ::raise(SIGKILL); };
    const CallHook hook(point.call, point.nth, point.afterTheCall ? std::function<void()>() : die,
                        point.afterTheCall ? die : std::function<void()>());
    run.Convert();
    ::_exit(3);  // the point was never reached
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The output appears under its name whole or not at all, wherever the run
// is killed; a later run is never stopped by a broken output. Where the file
// system makes files without names, nothing else is left either; elsewhere
// at most the hidden draft beside the output.
TEST(ConvertFileUnderFaults, KilledRunLeavesTheWholeOutputOrNothing) {
  std::string text;
  while (text.size() < 20'000) text += Win1251Text + "\r\n";
  std::string expected = text;
  for (char& c : expected) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  expected += "\r\n";
  for (const bool namelessDrafts : {true, false}) {
    for (const auto& point : KillPoints) {
      SCOPED_TRACE(point.name + (namelessDrafts ? ""s : ", on a file system without nameless files"s));
      FileRun run;
      run.input = run.folder.Write("book.txt", text);
      ASSERT_TRUE(ConvertAndDieAt(run, point, namelessDrafts));

      std::string left = ListFolder(run.folder.Path());
      if (!namelessDrafts && left.starts_with(".ulvar-")) {
        // The hidden draft sorts first: ".ulvar-" + six letters + ".tmp".
        EXPECT_EQ(left.substr(13, 5), ".tmp ") << left;
        left.erase(0, 18);
      }
      if (point.published) {
        EXPECT_EQ(left, "book.txt book_converted.txt");
        EXPECT_EQ(ReadBytes(run.Output()), expected);
      } else {
        EXPECT_EQ(left, "book.txt");
        // Nothing stands in the way of the next run.
        FileRun again;
        again.input = run.input;
        again.Convert();
        EXPECT_EQ(again.view.log.end()[-2], "ShowInfo Файл успешно конвертирован в " + run.Output());
        EXPECT_EQ(ReadBytes(run.Output()), expected);
      }
      EXPECT_EQ(ReadBytes(run.input), text);
    }
  }
}

// Without nameless files the draft is written under a hidden name, which
// is gone again once the output has its name or the run has failed.
TEST(ConvertFileUnderFaults, HiddenDraftIsRemovedOnEveryPath) {
  // In a child each: the refusal is remembered for the rest of the process.
  const auto convert = [](FileRun& run, const std::function<void()>& arm = {}) {
    return InChild([&] {
      const testing_support::TmpfileRefusal refusal;
      std::optional<CallHook> hook;
      if (arm) hook.emplace(HostCall::Publish, 1, arm);
      run.Convert();
      std::string log;
      for (const std::string& entry : run.view.log)
        if (!entry.starts_with("SetProgress")) log += entry + "|";
      return log;
    });
  };
  {
    SCOPED_TRACE("converted");
    FileRun run;
    run.input = run.folder.Write("book.txt", "abcdefgh");
    EXPECT_EQ(convert(run), "BeginBusy|ShowInfo Файл успешно конвертирован в " + run.Output() + "|EndBusy|");
    EXPECT_EQ(ListFolder(run.folder.Path()), "book.txt book_converted.txt");
    EXPECT_EQ(ReadBytes(run.Output()), "abcdefgh  \r\n");
  }
  {
    SCOPED_TRACE("name taken meanwhile");
    FileRun run;
    run.input = run.folder.Write("book.txt", "abcdefgh");
    EXPECT_EQ(convert(run, [&] { run.folder.Write("book_converted.txt", "theirs"); }),
              "BeginBusy|ShowError Файл " + run.Output() + " уже существует!|EndBusy|");
    EXPECT_EQ(ListFolder(run.folder.Path()), "book.txt book_converted.txt");
    EXPECT_EQ(ReadBytes(run.Output()), "theirs");
  }
  {
    SCOPED_TRACE("short write");
    FileRun run;
    run.input = run.folder.Write("book.txt", std::string(100, 'a'));
    const FileSizeLimit limit(50);
    EXPECT_EQ(convert(run), "BeginBusy|" + Notice("Stream write error\n" + FileTooLarge) + "|EndBusy|");
    EXPECT_EQ(ListFolder(run.folder.Path()), "book.txt");
  }
}

// Two conversions of one file at once, in two processes: one writes the
// output, the other is told that it exists, before or during its run.
TEST(ConvertFileUnderFaults, TwoRunsAtOnceOneConvertsTheOtherIsTold) {
  std::string text;
  while (text.size() < 100'000) text += Win1251Text + "\r\n";
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    FileRun setup;
    setup.input = setup.folder.Write("book.txt", text);
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t children[2];
    for (pid_t& child : children) {
      child = ::fork();
      if (child == 0) {
        char go;
        ::close(start[1]);
        if (::read(start[0], &go, 1) != 1) ::_exit(9);
        RecordingView view;
        view.logProcessEvents = false;
        TextBuffer buffer;
        ConvertFile(setup.input, buffer, view);
        const std::string& last = view.log.size() >= 2 ? view.log.end()[-2] : view.log.back();
        if (last == "ShowInfo Файл успешно конвертирован в " + setup.Output()) ::_exit(0);
        if (last == "ShowError Файл " + setup.Output() + " уже существует!") ::_exit(1);
        ::_exit(2);
      }
    }
    ::close(start[0]);
    EXPECT_EQ(::write(start[1], "gg", 2), 2);
    ::close(start[1]);
    int outcomes[2];
    for (int k = 0; k < 2; ++k) {
      int status = 0;
      ::waitpid(children[k], &status, 0);
      outcomes[k] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    EXPECT_EQ(std::min(outcomes[0], outcomes[1]), 0);
    EXPECT_EQ(std::max(outcomes[0], outcomes[1]), 1);
    EXPECT_EQ(ListFolder(setup.folder.Path()), "book.txt book_converted.txt");
    EXPECT_EQ(ReadBytes(setup.Output()).size(), text.size() + 2);
  }
}

TEST(ConvertFileUnderFaults, ShortWriteLeavesNothingBehind) {
  // 100 letters give an output of 104 bytes: the letters, two spaces, CR LF.
  const struct {
    const char* name;
    rlim_t limit;
    bool written;
  } cases[] = {
      {"not one byte", 0, false},
      {"all but the last byte", 103, false},
      {"exactly enough", 104, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileRun run;
    run.input = run.folder.Write("book.txt", std::string(100, 'a'));
    {
      const FileSizeLimit limit(c.limit);
      run.Convert();
    }
    ASSERT_GE(run.view.log.size(), 2u);
    EXPECT_EQ(run.view.log.back(), "EndBusy");
    EXPECT_EQ(ReadBytes(run.input), std::string(100, 'a'));
    if (c.written) {
      EXPECT_EQ(run.view.log.end()[-2], "ShowInfo Файл успешно конвертирован в " + run.Output());
      EXPECT_EQ(ReadBytes(run.Output()), std::string(100, 'a') + "  \r\n");
    } else {
      EXPECT_EQ(run.view.log.end()[-2], Notice("Stream write error\n" + FileTooLarge));
      EXPECT_EQ(ListFolder(run.folder.Path()), "book.txt");
    }
  }
}

TEST(ConvertFileUnderFaults, MissingOutputFolderEndsWithANotice) {
  {
    SCOPED_TRACE("input folder renamed during the run");
    FileRun run;
    fs::create_directory(run.folder.Path() / "texts");
    run.input = run.folder.Write("texts/book.txt", std::string(100, 'a'));
    run.view.onProcessEvents = [&] {
      if (fs::exists(run.folder.Path() / "texts")) fs::rename(run.folder.Path() / "texts", run.folder.Path() / "moved");
    };
    run.Convert();
    EXPECT_EQ(run.view.log.end()[-2], Notice("Cannot create file " + run.Output() + "\n" + NoFolder));
    EXPECT_EQ(run.view.log.back(), "EndBusy");
    EXPECT_EQ(ListFolder(run.folder.Path()), "moved");
    EXPECT_EQ(ReadBytes(run.folder.File("moved/book.txt")), std::string(100, 'a'));
  }
}

// The system's refusal of the output reaches the user as its cause, in
// Russian, under the documented first line; nothing is left behind.
TEST(ConvertFileUnderFaults, RefusedOutputSaysWhy) {
  using enum RefusableCall;
  const struct {
    const char* name;
    RefusableCall call;
    int error;
    std::string why;
  } cases[] = {
      {"no permission in the folder", NamelessOpen, EACCES, "Нет прав на доступ к файлу или к его папке."},
      {"a read-only disk", NamelessOpen, EROFS, "Диск защищён от записи или открыт только для чтения."},
      {"a full disk", NamelessOpen, ENOSPC, "На диске не осталось места или исчерпана квота пользователя."},
      {"the quota spent", NamelessOpen, EDQUOT, "На диске не осталось места или исчерпана квота пользователя."},
      {"too many files open", NamelessOpen, EMFILE, "Открыто слишком много файлов."},
      {"the disk gone as the output is named", LinkThroughProc, EIO,
       "Диск отключён, не готов или сообщил об ошибке чтения или записи."},
      {"the disk made read-only as the output is named", LinkThroughProc, EROFS,
       "Диск защищён от записи или открыт только для чтения."},
      {"an error the table does not name", NamelessOpen, EPROTO, "Система сообщила об ошибке с кодом 71."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileRun run;
    run.input = run.folder.Write("book.txt", "abcdefgh");
    {
      const CallRefusal refusal(c.call, c.error);
      run.Convert();
    }
    EXPECT_EQ(run.view.log,
              (Log{"BeginBusy", Notice("Cannot create file " + run.Output() + "\n" + c.why), "EndBusy"}));
    EXPECT_EQ(ListFolder(run.folder.Path()), "book.txt");
  }
}

TEST(ConvertFileUnderFaults, SizeLimitHoldsAtItsEdge) {
  std::string utf16Units;
  for (int i = 0; i < 255'999; ++i) utf16Units += "A\0"s;
  std::string win1251;
  while (win1251.size() < 512'002) win1251 += "\xCF\xF0\xE8\xE2\xE5\xF2 ";
  win1251.resize(512'002);
  const struct {
    const char* name;
    std::string input;
    std::optional<std::string> output;  // none: refused as an unknown format
  } cases[] = {
      // The odd last byte is not examined, yet converted: E6 is ц in CP866.
      {"512,001 bytes of text", std::string(512'000, 'a') + "\xE6", std::string(512'000, 'a') + "\xF6  \r\n"},
      {"512,001 bytes of UTF-16LE", "\xFF\xFE" + utf16Units + "B", std::string(255'999, 'A') + "B  \r\n"},
      {"512,002 bytes of Windows-1251", win1251, std::nullopt},
      {"512,002 bytes of UTF-16LE", "\xFF\xFE" + utf16Units + "B\0"s, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileRun run;
    run.input = run.folder.Write("book.txt", c.input);
    run.Convert();
    ASSERT_GE(run.view.log.size(), 3u);
    EXPECT_EQ(run.view.log.front(), "BeginBusy");
    EXPECT_EQ(run.view.log.back(), "EndBusy");
    if (c.output) {
      EXPECT_EQ(run.view.log.end()[-2], "ShowInfo Файл успешно конвертирован в " + run.Output());
      EXPECT_EQ(ReadBytes(run.Output()), *c.output);
    } else {
      EXPECT_EQ(run.view.log, (Log{"BeginBusy", "ShowError Неизвестный формат файла!\nОшибка: файл слишком большой!", "EndBusy"}));
      EXPECT_EQ(ListFolder(run.folder.Path()), "book.txt");
    }
  }
}

TEST(ConvertFileUnderFaults, FileNamesAreTakenExactlyAsGiven) {
  // The window hands over names in Windows-1251, with '?' for every character
  // that the code page lacks; such a name no longer names the file.
  const struct {
    const char* hostName;
    std::string givenName;  // Windows-1251
    const char* outputName;  // nullptr: not found
  } cases[] = {
      {"my  book.txt", "my  book.txt", "my  book_converted.txt"},
      {" book.txt", " book.txt", " book_converted.txt"},
      {"мой файл.txt", "\xEC\xEE\xE9 \xF4\xE0\xE9\xEB.txt", "мой файл_converted.txt"},
      {"café.txt", "caf?.txt", nullptr},
      {"日本語 текст.txt", "??? \xF2\xE5\xEA\xF1\xF2.txt", nullptr},
      {"😀.txt", "?.txt", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hostName);
    FileRun run;
    run.folder.Write(c.hostName, "abcdefgh");
    run.input = (run.folder.Path() / "").string() + c.givenName;
    run.Convert();
    if (c.outputName != nullptr) {
      const std::string output = run.folder.File(c.outputName);
      EXPECT_EQ(run.view.log, (Log{"BeginBusy", "ShowInfo Файл успешно конвертирован в " + output, "EndBusy"}));
      EXPECT_EQ(ReadBytes(output), "abcdefgh  \r\n");
    } else {
      EXPECT_EQ(run.view.log, Log{"ShowError Файл " + engine::TargetToUtf8(run.input) + " не найден!\n" + NoFile});
      EXPECT_EQ(ListFolder(run.folder.Path()), c.hostName);
    }
    EXPECT_EQ(ReadBytes(run.folder.File(c.hostName)), "abcdefgh");
  }
}

// ---------------------------------------------------------------------------
// Disks that lack some of the ways to give a new file its name, played by
// refusing the calls: the file layer must find the way the disk has, remember
// for the rest of the process what it refused, and leave nothing else behind.
// Each case runs in a child process of its own, which alone remembers.

TEST(PublicationUnderRefusals, EachDiskGetsTheFirstWayItAllows) {
  using enum RefusableCall;
  const struct {
    const char* disk;
    std::vector<Refused> refusals;
    // The folder while the second file is being written: nothing but the first
    // (a file without a name), a hidden draft, or the second under its name.
    const char* whileWritten;
    // The refused calls made by the first file, then by both, per refusal: a
    // refusal that means "not on this disk" is not tried again.
    const char* calls;
  } cases[] = {
      {"every way (ext4, tmpfs)", {}, "first.txt", ""},
      {"no nameless files (FUSE, network disks)", {{NamelessOpen, EOPNOTSUPP}}, ".ulvar-*.tmp first.txt", "1 1"},
      {"no /proc, and linking by descriptor needs a privilege it lacks",
       {{LinkThroughProc, ENOENT}, {ProcCheck, ENOENT}, {LinkByDescriptor, ENOENT}},
       ".ulvar-*.tmp first.txt", "0 0 1 1 1 1"},
      {"no /proc, and linking by descriptor refused outright",
       {{LinkThroughProc, ENOENT}, {ProcCheck, ENOENT}, {LinkByDescriptor, EPERM}},
       ".ulvar-*.tmp first.txt", "0 0 1 1 1 1"},
      // Linked to a draft name at once, and from there to its own.
      {"no /proc, linking by descriptor allowed", {{LinkThroughProc, ENOENT}, {ProcCheck, ENOENT}},
       ".ulvar-*.tmp first.txt", "0 0 1 2"},
      {"no second names: EPERM, renaming without replacing instead",
       {{NamelessOpen, EOPNOTSUPP}, {Link, EPERM}}, ".ulvar-*.tmp first.txt", "1 1 1 1"},
      {"no second names: ENOSYS", {{NamelessOpen, EOPNOTSUPP}, {Link, ENOSYS}}, ".ulvar-*.tmp first.txt", "1 1 1 1"},
      {"no second names: EMLINK", {{NamelessOpen, EOPNOTSUPP}, {Link, EMLINK}}, ".ulvar-*.tmp first.txt", "1 1 1 1"},
      {"neither second names nor renaming without replacing (FAT, exFAT through FUSE)",
       {{NamelessOpen, EOPNOTSUPP}, {Link, EPERM}, {RenameNoReplace, EINVAL}}, "first.txt second.txt",
       "1 1 1 1 1 1"},
      {"neither, with ENOSYS from the rename",
       {{NamelessOpen, EOPNOTSUPP}, {Link, EOPNOTSUPP}, {RenameNoReplace, ENOSYS}}, "first.txt second.txt",
       "1 1 1 1 1 1"},
      // The first draft's links: the one that tries the disk, then the
      // publication; the second's: the publication alone.
      {"a link made but its reply lost (NFS)", {{NamelessOpen, EOPNOTSUPP}, {Link, EEXIST, true}},
       ".ulvar-*.tmp first.txt", "1 1 2 3"},
      {"a rename made but its reply lost",
       {{NamelessOpen, EOPNOTSUPP}, {Link, EPERM}, {RenameNoReplace, EEXIST, true}}, ".ulvar-*.tmp first.txt",
       "1 1 1 1 2 3"},
      {"a nameless file linked but the reply lost", {{LinkThroughProc, EEXIST, true}}, "first.txt", "1 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.disk);
    TempFolder folder;
    const std::string report = InChild([&] {
      const RefusingDisk disk(c.refusals);
      std::string said = Outcome([&] { engine::WriteNewFile(folder.File("first.txt"), "first text"); });
      const std::vector<int> callsAfterFirst = disk.Calls();
      std::string whileWritten;
      {
        const CallHook flush(HostCall::Flush, 1, [&] { whileWritten = ListMasked(folder.Path()); });
        said += " " + Outcome([&] { engine::WriteNewFile(folder.File("second.txt"), "second text"); });
      }
      // Interleaves the counts: first file, both files, per refusal.
      std::string calls;
      const std::vector<int> both = disk.Calls();
      for (std::size_t k = 0; k < both.size(); ++k)
        calls += (k ? " " : "") + std::to_string(callsAfterFirst[k]) + " " + std::to_string(both[k]);
      return said + " | " + whileWritten + " | " + calls;
    });
    EXPECT_EQ(report, "written written | "s + c.whileWritten + " | " + c.calls);
    EXPECT_EQ(ListFolder(folder.Path()), "first.txt second.txt");
    EXPECT_EQ(ReadBytes(folder.File("first.txt")), "first text");
    EXPECT_EQ(ReadBytes(folder.File("second.txt")), "second text");
  }
}

// A disk replaced by another that the process cannot tell from it (a kernel
// that gives a mount's id again, and the same device number, to two FUSE
// disks in turn): a way the first allowed is refused, and what the new one
// allows is found out again, for the file already written and for the next.
TEST(PublicationUnderRefusals, ADiskSwappedUnseenIsFoundOutAgain) {
  using enum RefusableCall;
  const std::vector<Refused> linking = {{NamelessOpen, EOPNOTSUPP}};
  const std::vector<Refused> renaming = {{NamelessOpen, EOPNOTSUPP}, {Link, EPERM}};
  const std::vector<Refused> fat = {{NamelessOpen, EOPNOTSUPP}, {Link, EPERM}, {RenameNoReplace, EINVAL}};
  const struct {
    const char* swap;
    const std::vector<Refused>& before;
    const std::vector<Refused>& after;
    bool secondTaken;  // another program makes the second file's name while it is written
    const char* outcomes;
    const char* whileThirdWritten;  // the folder
  } cases[] = {
      {"a disk that links, then FAT", linking, fat, false, "written written written",
       "first.txt second.txt third.txt"},
      {"a disk that renames, then FAT", renaming, fat, false, "written written written",
       "first.txt second.txt third.txt"},
      {"a disk that links, then one that renames", linking, renaming, false, "written written written",
       ".ulvar-*.tmp first.txt second.txt"},
      {"a disk that links, then FAT, the name taken meanwhile", linking, fat, true,
       "written EFileExistsError written", "first.txt second.txt third.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.swap);
    TempFolder folder;
    const std::string report = InChild([&] {
      std::string said;
      {
        const RefusingDisk before(c.before);
        said += Outcome([&] { engine::WriteNewFile(folder.File("first.txt"), "first text"); });
      }
      const RefusingDisk after(c.after);
      {
        const CallHook flush(HostCall::Flush, 1, [&] {
          if (c.secondTaken) folder.Write("second.txt", "theirs");
        });
        said += " " + Outcome([&] { engine::WriteNewFile(folder.File("second.txt"), "second text"); });
      }
      std::string whileWritten;
      const CallHook flush(HostCall::Flush, 1, [&] { whileWritten = ListMasked(folder.Path()); });
      said += " " + Outcome([&] { engine::WriteNewFile(folder.File("third.txt"), "third text"); });
      return said + " | " + whileWritten;
    });
    EXPECT_EQ(report, c.outcomes + " | "s + c.whileThirdWritten);
    EXPECT_EQ(ListFolder(folder.Path()), "first.txt second.txt third.txt");
    EXPECT_EQ(ReadBytes(folder.File("second.txt")), c.secondTaken ? "theirs" : "second text");
    EXPECT_EQ(ReadBytes(folder.File("third.txt")), "third text");
  }
}

// Another program removes the draft while the run writes it, before it gets
// its name, as a cleaner of hidden or temporary files may: the user is told
// so, not that a folder is missing; where the folder went with its draft,
// that the folder is missing. Nothing of the run is left either way.
TEST(PublicationUnderRefusals, ADraftRemovedBeforeItsNameIsToldAsSuch) {
  using enum RefusableCall;
  const std::string DraftRemoved = "Временный файл, в который записывался результат, удалила другая программа.";
  const std::vector<Refused> linking = {{NamelessOpen, EOPNOTSUPP}};
  const std::vector<Refused> renaming = {{NamelessOpen, EOPNOTSUPP}, {Link, EPERM}};
  const std::vector<Refused> fat = {{NamelessOpen, EOPNOTSUPP}, {Link, EPERM}, {RenameNoReplace, EINVAL}};
  const struct {
    const char* name;
    const std::vector<Refused>& before;  // what the disk allowed before the run
    const std::vector<Refused>& during;
    bool folderToo;
    const char* message;  // the notice's first line, before the cause
    std::string why;
  } cases[] = {
      {"a draft to be linked", linking, linking, false, "Cannot create file <out>", DraftRemoved},
      {"a draft to be renamed", renaming, renaming, false, "Cannot create file <out>", DraftRemoved},
      {"a draft to be copied under the name, the disk swapped unseen for FAT", linking, fat, false,
       "Stream write error", DraftRemoved},
      {"the folder removed with its draft", linking, linking, true, "Cannot create file <out>", NoFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileRun run;
    const fs::path texts = run.folder.Path() / "texts";
    fs::create_directory(texts);
    run.input = run.folder.Write("texts/book.txt", "abcdefgh");
    const std::string said = InChild([&] {
      {
        const RefusingDisk before(c.before);
        engine::WriteNewFile(run.folder.File("warm.txt"), "x");
      }
      const RefusingDisk during(c.during);
      const CallHook flush(HostCall::Flush, 1, [&] {
        for (const auto& entry : fs::directory_iterator(texts))
          if (c.folderToo || entry.path().filename().string().starts_with(".ulvar-")) fs::remove(entry.path());
        if (c.folderToo) fs::remove(texts);
      });
      run.Convert();
      std::string log;
      for (const std::string& line : run.view.log) log += (log.empty() ? "" : " | ") + line;
      return log;
    });
    const std::string message = std::regex_replace(c.message, std::regex("<out>"), run.Output());
    EXPECT_EQ(said, "BeginBusy | " + Notice(message + "\n" + c.why) + " | EndBusy");
    EXPECT_EQ(ListFolder(run.folder.Path()), c.folderToo ? "warm.txt" : "texts warm.txt");
    if (!c.folderToo) {
      EXPECT_EQ(ListFolder(texts), "book.txt");
    }
  }
}

// The ways a file can be published, each as the refusals that lead to it.
const struct {
  const char* name;
  std::vector<Refused> refusals;
} Ways[] = {
    {"without a name", {}},
    {"a draft, linked", {{RefusableCall::NamelessOpen, EOPNOTSUPP}}},
    {"a draft, renamed", {{RefusableCall::NamelessOpen, EOPNOTSUPP}, {RefusableCall::Link, EPERM}}},
    {"under its own name",
     {{RefusableCall::NamelessOpen, EOPNOTSUPP}, {RefusableCall::Link, EPERM}, {RefusableCall::RenameNoReplace, EINVAL}}},
};

TEST(PublicationUnderRefusals, EveryFailureLeavesNothingOfItsOwn) {
  const struct {
    const char* name;
    std::function<void(const TempFolder&)> prepare;  // makes the failure
    const char* outcome;
    const char* left;  // in the folder afterwards
  } failures[] = {
      {"the name is a file already", [](const TempFolder& f) { f.Write("first.txt", "theirs"); f.Write("second.txt", "theirs"); },
       "EFileExistsError", "first.txt second.txt"},
      {"the name is a dangling link",
       [](const TempFolder& f) {
         fs::create_symlink(f.File("nowhere"), f.File("first.txt"));
         fs::create_symlink(f.File("nowhere"), f.File("second.txt"));
       },
       "EFileExistsError", "first.txt second.txt"},
      {"the name is a folder",
       [](const TempFolder& f) {
         fs::create_directory(f.Path() / "first.txt");
         fs::create_directory(f.Path() / "second.txt");
       },
       "EFCreateError", "first.txt second.txt"},
      {"the disk fills up", [](const TempFolder&) {}, "EWriteError", ""},
  };
  for (const auto& way : Ways) {
    for (const auto& failure : failures) {
      SCOPED_TRACE(way.name + ", "s + failure.name);
      TempFolder folder;
      failure.prepare(folder);
      const std::string report = InChild([&] {
        const RefusingDisk disk(way.refusals);
        // The second file meets the refusals remembered from the first.
        std::string said;
        for (const char* name : {"first.txt", "second.txt"}) {
          std::optional<FileSizeLimit> full;
          if (failure.left == ""s) full.emplace(5);
          said += Outcome([&] { engine::WriteNewFile(folder.File(name), std::string(100, 'a')); }) + " ";
        }
        return said;
      });
      EXPECT_EQ(report, failure.outcome + " "s + failure.outcome + " ");
      EXPECT_EQ(ListFolder(folder.Path()), failure.left);
      if (failure.outcome == "EFileExistsError"s && fs::is_regular_file(folder.File("first.txt"))) {
        EXPECT_EQ(ReadBytes(folder.File("first.txt")), "theirs");
      }
    }
  }
}

// Another program takes the output's name once the run has checked it: the
// run refuses the file as one whose output exists, the same whatever way the
// disk allows, also where the output is made under its own name (FAT), and
// what the other program made is left as it is. (Taken later, when the name
// is the run's already there, see WhateverAppearsAtTheOutputIsLeftAlone.)
TEST(PublicationUnderRefusals, ANameTakenDuringTheRunIsAnOutputThatExists) {
  for (const auto& way : Ways) {
    for (const bool warm : {false, true}) {
      SCOPED_TRACE(way.name + (warm ? ", on a disk known"s : ", on a disk not tried yet"s));
      FileRun run;
      run.input = run.folder.Write("book.txt", "abcdefgh");
      const std::string said = InChild([&] {
        const RefusingDisk disk(way.refusals);
        if (warm) engine::WriteNewFile(run.folder.File("warm.txt"), "x");
        const CallHook hook(HostCall::Read, 1, [&] { run.folder.Write("book_converted.txt", "theirs"); });
        run.Convert();
        std::string log;
        for (const std::string& entry : run.view.log) log += entry + "|";
        return log;
      });
      EXPECT_EQ(said, "BeginBusy|ShowError Файл " + run.Output() + " уже существует!|EndBusy|");
      EXPECT_EQ(ReadBytes(run.Output()), "theirs");
      EXPECT_EQ(ListFolder(run.folder.Path()),
                warm ? "book.txt book_converted.txt warm.txt" : "book.txt book_converted.txt");
    }
  }
}

// A draft's name does not grow with the output's, so every name the folder
// takes can be written, whatever way the disk allows.
TEST(PublicationUnderRefusals, TheLongestNamesAreWrittenEveryWay) {
  for (const auto& way : Ways) {
    for (const std::size_t length : {244u, 255u}) {
      SCOPED_TRACE(way.name + ", "s + std::to_string(length) + " bytes");
      TempFolder folder;
      const std::string name = std::string(length - 4, 'n') + ".txt";
      const std::string said = InChild([&] {
        const RefusingDisk disk(way.refusals);
        return Outcome([&] { engine::WriteNewFile(folder.File(name), "long"); });
      });
      EXPECT_EQ(said, "written");
      EXPECT_EQ(ListFolder(folder.Path()), name);
    }
  }
}

// The moments a run is ended at: on a disk it meets for the first time, and
// on one where a file was published before, whose ways are known.
const struct {
  const char* name;
  bool warm;
} Moments[] = {
    {"on a disk not tried yet", false},
    {"on a disk known", true},
};

// A signal that ends the program in the middle of a run takes the drafts and
// the output being written along, whatever way the disk allows.
TEST(PublicationUnderRefusals, SignalEndingARunLeavesNothing) {
  for (const auto& way : Ways) {
    for (const auto& moment : Moments) {
      for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(way.name + ", "s + moment.name + ", " + ::strsignal(signal));
        FileRun run;
        run.input = run.folder.Write("book.txt", "abcdefgh");
        const std::string said = InChild([&] {
          const rlimit noCore{0, 0};
          ::setrlimit(RLIMIT_CORE, &noCore);
          const RefusingDisk disk(way.refusals);
          if (moment.warm) engine::WriteNewFile(run.folder.File("warm.txt"), "x");
          const CallHook hook(HostCall::Flush, 1, [signal] { ::raise(signal); });
          run.Convert();
          return "survived";
        });
        EXPECT_EQ(said, "killed by "s + ::strsignal(signal));
        EXPECT_EQ(ListFolder(run.folder.Path()), moment.warm ? "book.txt warm.txt" : "book.txt");
      }
    }
  }
}

// A signal sent to the process, as at log-out, is handled on any thread that
// does not block it, such as a window toolkit starts, here while the run's
// thread has just made its draft, or its output under its own name, and not
// yet listed it for removal. Nothing of the run may be left. (A file without
// a name is made by no create, and leaves nothing by itself.)
TEST(PublicationUnderRefusals, SignalHandledOnAnotherThreadLeavesNothing) {
  for (const auto& way : Ways) {
    if (way.refusals.empty()) continue;
    for (const auto& moment : Moments) {
      SCOPED_TRACE(way.name + ", "s + moment.name);
      FileRun run;
      run.input = run.folder.Write("book.txt", "abcdefgh");
      const std::string said = InChild([&] {
        const RefusingDisk disk(way.refusals);
        if (moment.warm) engine::WriteNewFile(run.folder.File("warm.txt"), "x");
        std::thread([] {
          for (;;) ::pause();
        }).detach();
        // Sent just after the file is made, and held there until the other
        // thread has taken it and waits for this one at the gate.
        const CallHook hook(HostCall::Create, 1, {}, [] {
          ::kill(::getpid(), SIGTERM);
          for (int waited = 0; waited < 5000 && !SomeoneWaitsAtTheGate(); ++waited) ::usleep(1000);
        });
        run.Convert();
        return "survived";
      });
      EXPECT_EQ(said, "killed by "s + ::strsignal(SIGTERM));
      EXPECT_EQ(ListFolder(run.folder.Path()), moment.warm ? "book.txt warm.txt" : "book.txt");
    }
  }
}

// A signal the program ignores, or handles itself, is left to it: the run
// goes on and publishes its output.
TEST(PublicationUnderRefusals, SignalsTheProgramKeepsAreLeftToIt) {
  static volatile sig_atomic_t handled = 0;
  const struct {
    const char* name;
    void (*disposition)(int);
  } dispositions[] = {
      {"ignored", SIG_IGN},
      {"handled", [](int) { handled = 1; }},
  };
  for (const auto& way : Ways) {
    for (const auto& disposition : dispositions) {
      SCOPED_TRACE(way.name + ", "s + disposition.name);
      FileRun run;
      run.input = run.folder.Write("book.txt", "abcdefgh");
      const std::string said = InChild([&] {
        std::signal(SIGTERM, disposition.disposition);
        const RefusingDisk disk(way.refusals);
        const CallHook hook(HostCall::Flush, 1, [] { ::raise(SIGTERM); });
        run.Convert();
        return run.view.log.end()[-2] + (handled ? ", handled" : "");
      });
      EXPECT_EQ(said, "ShowInfo Файл успешно конвертирован в " + run.Output() +
                          (disposition.disposition == SIG_IGN ? "" : ", handled"));
      EXPECT_EQ(ListFolder(run.folder.Path()), "book.txt book_converted.txt");
    }
  }
}

}  // namespace
