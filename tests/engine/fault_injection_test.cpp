// Whole conversion runs on real files while the file system misbehaves: files
// that vanish, shrink or turn into something else between two reads, files
// that appear where the output goes, writes cut short, folders that are not
// there, and names the target code page cannot spell. Whatever happens, the
// run must say the right thing, lose nothing, overwrite nothing and end idle.
#include "engine/conversion_run.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/code_pages.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/open_hook.h"
#include "tests/support/recording_view.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using engine::ConvertFile;
using engine::OutputPathFor;
using engine::TextBuffer;
using testing_support::FileSizeLimit;
using testing_support::ListFolder;
using testing_support::OpenHook;
using testing_support::ReadBytes;
using testing_support::RecordingView;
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

// What the input path can be turned into, made in place of `path`.
struct Replacement {
  const char* name;
  std::function<void(const TempFolder&, const std::string& path)> make;
};

const Replacement Replacements[] = {
    {"nothing", [](const TempFolder&, const std::string&) {}},
    {"a folder", [](const TempFolder&, const std::string& path) { fs::create_directory(path); }},
    {"a FIFO", [](const TempFolder&, const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    {"a dangling link",
     [](const TempFolder& folder, const std::string& path) { fs::create_symlink(folder.File("nowhere"), path); }},
    {"a link to a device", [](const TempFolder&, const std::string& path) { fs::create_symlink("/dev/zero", path); }},
};

TEST(ConvertFileUnderFaults, InputThatIsNoRegularFileIsNotFound) {
  for (const auto& replacement : Replacements) {
    if (replacement.name == "nothing"s) continue;
    SCOPED_TRACE(replacement.name);
    FileRun run;
    run.input = run.folder.File("book.txt");
    replacement.make(run.folder, run.input);
    run.Convert();
    EXPECT_EQ(run.view.log, Log{"ShowError Файл " + run.input + " не найден!"});
    EXPECT_EQ(ListFolder(run.folder.Path()), "book.txt");
  }
  {
    SCOPED_TRACE("a device named directly");
    RecordingView view;
    TextBuffer buffer;
    ConvertFile("/dev/zero", buffer, view);
    EXPECT_EQ(view.log, Log{"ShowError Файл /dev/zero не найден!"});
    EXPECT_FALSE(fs::exists("/dev/_converted.ero"));
  }
}

// The points of a run at which the input is swapped out: after the path
// checks, and before the run reads the file again once the detection has
// read it (the raw load for UTF-8 and CP866, the decoder's own load for
// UTF-16, the normalized load for Windows-1251).
enum class Point { AfterChecks, BeforeLoad };

// Arms `action` at `point` of the coming run.
std::optional<OpenHook> ActAt(Point point, FileRun& run, std::function<void()> action) {
  if (point == Point::AfterChecks) {
    run.view.onBeginBusy = std::move(action);
    return std::nullopt;
  }
  return std::make_optional<OpenHook>(run.input, 2, std::move(action));
}

TEST(ConvertFileUnderFaults, InputReplacedDuringTheRunEndsWithANotice) {
  const struct {
    const char* name;
    std::string content;
  } inputs[] = {{"Windows-1251", Win1251Text}, {"UTF-16LE", Utf16Text}, {"ASCII", "abcdefghij"}};
  const struct {
    const char* name;
    Point point;
  } points[] = {
      {"after the checks", Point::AfterChecks},
      {"before the load", Point::BeforeLoad},
  };
  for (const auto& input : inputs) {
    for (const auto& point : points) {
      for (const auto& replacement : Replacements) {
        SCOPED_TRACE(input.name + " input, "s + point.name + ", replaced by " + replacement.name);
        FileRun run;
        run.input = run.folder.Write("book.txt", input.content);
        bool replaced = false;
        const auto hook = ActAt(point.point, run, [&] {
          fs::rename(run.input, run.folder.File("original.txt"));
          replacement.make(run.folder, run.input);
          replaced = true;
        });
        run.Convert();
        EXPECT_TRUE(replaced);
        EXPECT_EQ(run.view.log, (Log{"BeginBusy", Notice("Cannot open file " + run.input), "EndBusy"}));
        EXPECT_EQ(ReadBytes(run.folder.File("original.txt")), input.content);
        EXPECT_FALSE(fs::exists(fs::symlink_status(run.Output())));
      }
    }
  }
}

TEST(ConvertFileUnderFaults, InputShrinkingBetweenReadsIsConvertedAsLoaded) {
  const struct {
    const char* name;
    std::string content;
    Point point;
    std::size_t cutTo;
    std::optional<std::string> output;  // none: refused as an unknown format
  } cases[] = {
      {"emptied before the load", "abcdefghij", Point::BeforeLoad, 0, std::nullopt},
      {"cut before the load", "abcdefghij", Point::BeforeLoad, 3, "abc  \r\n"},
      {"Windows-1251 cut before its own load", Win1251Text, Point::BeforeLoad, 6, "\xCF\xF0\xE8\xE2\xE5\xF2  \r\n"},
      {"UTF-16LE cut to its mark", Utf16Text, Point::BeforeLoad, 2, std::nullopt},
      {"UTF-16LE cut inside a unit", Utf16Text, Point::BeforeLoad, 5, "\xCF@  \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileRun run;
    run.input = run.folder.Write("book.txt", c.content);
    const auto hook = ActAt(c.point, run, [&] { fs::resize_file(run.input, c.cutTo); });
    run.Convert();
    EXPECT_EQ(ReadBytes(run.input), c.content.substr(0, c.cutTo));
    if (c.output) {
      EXPECT_EQ(run.view.log, (Log{"BeginBusy", "ShowInfo Файл успешно конвертирован в " + run.Output(), "EndBusy"}));
      EXPECT_EQ(ReadBytes(run.Output()), *c.output);
    } else {
      EXPECT_EQ(run.view.log, (Log{"BeginBusy", "ShowError Неизвестный формат файла!", "EndBusy"}));
      EXPECT_EQ(ListFolder(run.folder.Path()), "book.txt");
    }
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
      SCOPED_TRACE(appearance.name + (atTheSave ? ", just before the save"s : ", right after the checks"s));
      FileRun run;
      run.input = run.folder.Write("book.txt", Win1251Text);
      const std::string output = run.Output();
      const auto make = [&] { appearance.make(run.folder, output); };
      std::optional<OpenHook> hook;
      if (atTheSave) {
        hook.emplace(output, 1, make);
      } else {
        run.view.onBeginBusy = make;
      }
      run.Convert();
      EXPECT_EQ(run.view.log, (Log{"BeginBusy", Notice("Cannot create file " + output), "EndBusy"}));
      appearance.check(run.folder, output);
      EXPECT_EQ(ReadBytes(run.input), Win1251Text);
    }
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
      EXPECT_EQ(run.view.log.end()[-2], Notice("Stream write error"));
      EXPECT_EQ(ListFolder(run.folder.Path()), "book.txt");
    }
  }
}

TEST(ConvertFileUnderFaults, MissingOutputFolderEndsWithANotice) {
  {
    // The rule that forms the output name moves a slash among the last four
    // characters: texts/ab gives text_converted./ab, in a folder that is not there.
    SCOPED_TRACE("output path in a folder that does not exist");
    FileRun run;
    fs::create_directory(run.folder.Path() / "texts");
    run.input = run.folder.Write("texts/ab", "abcdefgh");
    ASSERT_EQ(run.Output(), run.folder.File("text_converted./ab"));
    run.Convert();
    EXPECT_EQ(run.view.log, (Log{"BeginBusy", Notice("Cannot create file " + run.Output()), "EndBusy"}));
    EXPECT_EQ(ListFolder(run.folder.Path()), "texts");
    EXPECT_EQ(ListFolder(run.folder.Path() / "texts"), "ab");
  }
  {
    SCOPED_TRACE("input folder renamed during the run");
    FileRun run;
    fs::create_directory(run.folder.Path() / "texts");
    run.input = run.folder.Write("texts/book.txt", std::string(100, 'a'));
    run.view.onProcessEvents = [&] {
      if (fs::exists(run.folder.Path() / "texts")) fs::rename(run.folder.Path() / "texts", run.folder.Path() / "moved");
    };
    run.Convert();
    EXPECT_EQ(run.view.log.end()[-2], Notice("Cannot create file " + run.Output()));
    EXPECT_EQ(run.view.log.back(), "EndBusy");
    EXPECT_EQ(ListFolder(run.folder.Path()), "moved");
    EXPECT_EQ(ReadBytes(run.folder.File("moved/book.txt")), std::string(100, 'a'));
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
      EXPECT_EQ(run.view.log, (Log{"BeginBusy", "ShowError Неизвестный формат файла!", "EndBusy"}));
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
      EXPECT_EQ(run.view.log, Log{"ShowError Файл " + engine::TargetToUtf8(run.input) + " не найден!"});
      EXPECT_EQ(ListFolder(run.folder.Path()), c.hostName);
    }
    EXPECT_EQ(ReadBytes(run.folder.File(c.hostName)), "abcdefgh");
  }
}

}  // namespace
