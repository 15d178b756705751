#include "engine/conversion_run.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>

#include "tests/support/file_size_limit.h"
#endif
#include "tests/support/recording_view.h"
#include "tests/support/seeded_numbers.h"
#include "tests/support/temp_folder.h"

namespace {

using engine::ConvertFile;
using engine::FileIsPresent;
using engine::FlattenLineBreaks;
using engine::OutputPathFor;
using engine::TextBuffer;
#ifndef _WIN32
using testing_support::FileSizeLimit;
#endif
using testing_support::ListFolder;
using testing_support::ReadBytes;
using testing_support::RecordingView;
using testing_support::TempFolder;
using namespace std::string_literals;
using Log = std::vector<std::string>;

TEST(OutputPathFor, PutsMarkerBeforeTheLastThreeCharacters) {
  struct Case {
    const char* input;
    const char* expected;
  };
  std::vector<Case> cases = {
      {"texts/book.txt", "texts/book_converted.txt"},
      {"texts/a.htm", "texts/a_converted.htm"},
      {"texts/x.y.txt", "texts/x.y_converted.txt"},
      {"texts/notes.text", "texts/notes._converted.ext"},
      {"texts/a.md", "texts/_converted..md"},
      {"texts/readme", "texts/re_converted.dme"},
      {"texts/abcd", "texts/_converted.bcd"},
      {"ab", "_converted.ab"},
      {"abc", "_converted.abc"},
      {"abcd", "_converted.bcd"},
      {"", "_converted."},
      // A last name of three characters or fewer keeps its folder, whole
      // as the extension.
      {"notes/q", "notes/_converted.q"},
      {"notes/ab", "notes/_converted.ab"},
      {"notes/abc", "notes/_converted.abc"},
      {"/q", "/_converted.q"},
      {"a/b/c", "a/b/_converted.c"},
      {"notes/", "notes/_converted."},
  };
#ifdef _WIN32
  cases.insert(cases.end(), {
                                {"notes\\q", "notes\\_converted.q"},
                                {"notes\\abc", "notes\\_converted.abc"},
                                {"a/b\\c", "a/b\\_converted.c"},
                                {"a\\b/c", "a\\b/_converted.c"},
                                {"C:\\q", "C:\\_converted.q"},
                                {"C:/q", "C:/_converted.q"},
                                // On the drive's current folder.
                                {"C:q", "C:_converted.q"},
                                {"C:abc", "C:_converted.abc"},
                                {"C:abcd", "C:_converted.bcd"},
                                {"\\\\server\\share\\ab", "\\\\server\\share\\_converted.ab"},
                                {"texts\\book.txt", "texts\\book_converted.txt"},
                            });
#else
  // A backslash and a colon are characters of a name like any other.
  cases.insert(cases.end(), {
                                {"notes\\q", "not_converted.s\\q"},
                                {"C:q", "_converted.C:q"},
                                {"C:\\q", "_converted.:\\q"},
                            });
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(OutputPathFor(c.input), c.expected);
  }
}

TEST(FileIsPresent, HoldsForRegularFilesOnly) {
  TempFolder folder;
  const std::string file = folder.Write("file.txt", "x");
  std::filesystem::create_directory(folder.Path() / "folder");
  struct Case {
    std::string path;
    bool present;
  };
  std::vector<Case> cases = {
      {file, true},
      {folder.File("folder"), false},
      {folder.File("missing"), false},
      {"", false},
  };
#ifdef _WIN32
  // Devices the system finds in any folder; host_files_test has the rest.
  cases.insert(cases.end(), {{"NUL", false}, {"CON", false}, {folder.File("com1.txt"), false}});
#else
  // Windows grants symbolic links only with a privilege, and libstdc++ for
  // Windows makes none; /dev is Linux's.
  std::filesystem::create_symlink(file, folder.Path() / "link");
  std::filesystem::create_symlink(folder.File("nowhere"), folder.Path() / "dangling");
  cases.insert(cases.end(), {{folder.File("link"), true}, {folder.File("dangling"), false}, {"/dev/zero", false}});
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileIsPresent(c.path), c.present);
  }
}

// Only the SetProgress values; ProcessEvents follows each, checked below.
std::vector<std::string> ProgressOf(std::size_t length) {
  RecordingView view;
  view.logProcessEvents = false;
  const std::string flattened = FlattenLineBreaks(std::string(length, 'a'), view);
  EXPECT_EQ(flattened.size(), length);
  return view.log;
}

TEST(FlattenLineBreaks, ReportsEveryFiftyCharactersRoundingHalfToEven) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ProgressOf(0), V{});
  EXPECT_EQ(ProgressOf(49), V{});
  EXPECT_EQ(ProgressOf(50), V{"SetProgress 100"});
  EXPECT_EQ(ProgressOf(51), V{"SetProgress 98"});
  EXPECT_EQ(ProgressOf(120), (V{"SetProgress 42", "SetProgress 83"}));
  EXPECT_EQ(ProgressOf(400), (V{"SetProgress 12", "SetProgress 25", "SetProgress 38", "SetProgress 50", "SetProgress 62",
                                "SetProgress 75", "SetProgress 88", "SetProgress 100"}));
  const V first = ProgressOf(10'000);
  EXPECT_EQ(V(first.begin(), first.begin() + 5),
            (V{"SetProgress 0", "SetProgress 1", "SetProgress 2", "SetProgress 2", "SetProgress 2"}));
  EXPECT_EQ(first.size(), 200u);
  // Every point of longer texts, against the percentage worked out directly.
  for (const std::uint64_t n : {99u, 101u, 4'999u, 5'000u, 5'001u, 77'777u, 1'024'002u}) {
    SCOPED_TRACE(n);
    V expected;
    for (std::uint64_t end = 50; end <= n; end += 50) {
      std::uint64_t percent = end * 100 / n;
      const std::uint64_t twiceRemainder = 2 * (end * 100 % n);
      if (twiceRemainder > n || (twiceRemainder == n && percent % 2 == 1)) ++percent;
      expected.push_back("SetProgress " + std::to_string(percent));
    }
    EXPECT_EQ(ProgressOf(n), expected);
  }
}

TEST(FlattenLineBreaks, TurnsEveryBreakIntoASpaceAndLetsEventsThrough) {
  RecordingView view;
  const std::string text = std::string(48, 'x') + "\r\n" + "a\rb\n";
  EXPECT_EQ(FlattenLineBreaks(text, view), std::string(48, 'x') + "  a b ");
  EXPECT_EQ(view.log, (Log{"SetProgress 93", "ProcessEvents"}));
}

// Flattening works where the text lies, sixteen bytes at a time with an
// overlapping last block; held to the rule applied byte by byte on texts
// that open with runs of other bytes of every length and end anywhere.
TEST(FlattenLineBreaks, RandomTextsMatchTheRuleByteByByte) {
  testing_support::SeededNumbers numbers(50);
  const char pieces[] = {'a', '\r', '\n', ' ', '\0', '\xD0', '\x0B'};
  for (std::size_t run = 0; run <= 64; ++run) {
    for (int round = 0; round < 20; ++round) {
      std::string text(run, 'x');
      const std::size_t rest = numbers.Next(120);
      for (std::size_t k = 0; k < rest; ++k) text += pieces[numbers.Next(sizeof pieces)];
      std::string expected = text;
      for (char& c : expected) {
        if (c == '\r' || c == '\n') c = ' ';
      }
      RecordingView view;
      ASSERT_EQ(FlattenLineBreaks(text, view), expected) << testing::PrintToString(text);
    }
  }
}

// A whole run on a file in a fresh folder, with the view's log.
struct FileRun {
  TempFolder folder;
  RecordingView view;
  TextBuffer buffer;

  std::string input;
  std::string Output() const { return OutputPathFor(input); }

  void Convert(const std::string& bytes, const std::string& name = "book.txt") {
    input = folder.Write(name, bytes);
    ConvertFile(input, buffer, view);
  }
};

TEST(ConvertFile, ConvertsEachEncodingToOneLine) {
  struct {
    const char* name;
    std::string input;
    std::string output;
  } const cases[] = {
      {"Windows-1251, CR LF", "\xCF\xF0\xE8\xE2\xE5\xF2\r\n\xEC\xE8\xF0", "\xCF\xF0\xE8\xE2\xE5\xF2  \xEC\xE8\xF0  \r\n"},
      {"Windows-1251, LF", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0!\n\xCA\xE0\xEA \xE4\xE5\xEB\xE0?",
       "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0!  \xCA\xE0\xEA \xE4\xE5\xEB\xE0?  \r\n"},
      {"ASCII", "abcdefgh", "abcdefgh  \r\n"},
      {"ASCII read as CP866", "abcdefgh\xE6", "abcdefgh\xF6  \r\n"},
      {"CP866", "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0!\r\n", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0!  \r\n"},
      {"empty line between two", "a\r\n\r\nb\xE0\xE1\xE0\xE1", "a    b\xE0\xE1\xE0\xE1  \r\n"},
      {"UTF-8 with mark, cut at NUL", "\xEF\xBB\xBF" "ab\0cd"s, "ab  \r\n"},
      {"UTF-8 with mark, emoji", "\xEF\xBB\xBF\xD0\x9F\xF0\x9F\x98\x80\xD1\x80\r\n", "\xCF?\xF0  \r\n"},
      {"UTF-8 mark and a line break, cut at NUL", "\xEF\xBB\xBF\r\n\0abc"s, "  \r\n"},
      // ASCII before the first Russian word put a lead last in a block: the
      // rest of the text was lost.
      {"UTF-8, ASCII before Russian", "aaaaaaaaa\xD0\xB3\xD1\x80\xD1\x83\xD0\xBF\xD0\xBF\xD0\xB0",
       "aaaaaaaaa\xE3\xF0\xF3\xEF\xEF\xE0  \r\n"},
      {"UTF-8 catalogue line", "msgid \"group '%s' does not exist\"\nmsgstr \"\xD0\xB3\xD1\x80\xD1\x83\xD0\xBF\xD0\xBF\xD0\xB0 '%s' \xD0\xBD\xD0\xB5 \xD1\x81\xD1\x83\xD1\x89\xD0\xB5\xD1\x81\xD1\x82\xD0\xB2\xD1\x83\xD0\xB5\xD1\x82\"\n",
       "msgid \"group '%s' does not exist\"  msgstr \"\xE3\xF0\xF3\xEF\xEF\xE0 '%s' \xED\xE5 \xF1\xF3\xF9\xE5\xF1\xF2\xE2\xF3\xE5\xF2\"  \r\n"},
      // Cut inside its last letter, or with one stray byte: still UTF-8,
      // with a '?' for each fault, never read as CP866.
      {"UTF-8 cut inside its last letter", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1",
       "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8?  \r\n"},
      {"UTF-8 with one stray byte", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\xFF \xD0\xBC\xD0\xB8\xD1\x80 \xD0\xB8 \xD0\xB4\xD0\xBE\xD0\xBC",
       "\xCF\xF0\xE8\xE2\xE5\xF2? \xEC\xE8\xF0 \xE8 \xE4\xEE\xEC  \r\n"},
      {"UTF-8 without mark", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n\xD0\xBC\xD0\xB8\xD1\x80",
       "\xCF\xF0\xE8\xE2\xE5\xF2  \xEC\xE8\xF0  \r\n"},
      {"UTF-16LE", "\xFF\xFE\x1F\x04\x40\x04\x0A\x00\x41\x00"s, "\xCF\xF0  A  \r\n"},
      {"UTF-16BE", "\xFE\xFF\x04\x1F\x04\x40\x00\x0D\x00\x41"s, "\xCF\xF0  A  \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileRun run;
    run.Convert(c.input);
    EXPECT_EQ(ReadBytes(run.Output()), c.output);
    // Progress only for texts of 50 characters or more.
    ASSERT_GE(run.view.log.size(), 3u);
    EXPECT_EQ(run.view.log.front(), "BeginBusy");
    // Every '?' of an output here that was not one in its input is counted.
    const auto substitutes = std::count(c.output.begin(), c.output.end(), '?') - std::count(c.input.begin(), c.input.end(), '?');
    std::string message = "ShowInfo Файл успешно конвертирован в " + run.Output();
    if (substitutes > 0)
      message += "\nСимволов без соответствия в Windows-1251: " + std::to_string(substitutes) + " (заменены на «?»).";
    EXPECT_EQ(run.view.log.end()[-2], message);
    EXPECT_EQ(run.view.log.back(), "EndBusy");
  }
}

// The first line of the message says what it always said; the second, when
// there is one, why, from the bytes the run classified.
TEST(ConvertFile, RefusesUnknownFormatsWithoutWritingAnything) {
  const std::string koi8 = "\nФормат KOI-8 программой не поддерживается";
  struct {
    const char* name;
    std::string input;
    std::string reason;
  } const cases[] = {
      {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2! \xEB\xC1\xCB \xC4\xC5\xCC\xC1?", koi8},
      {"under 8 bytes", "abc", "\nОшибка: файл слишком малый!"},
      {"EF BB without BF", "\xEF\xBB\x41\xBF" "abcd", "\nОшибка: файл начинается с неполной метки UTF-8 (EF BB без BF)"},
      {"zero byte", "abc\0efgh"s, "\nОшибка: невозможный символ #0"},
      {"too big", std::string(512'002, 'a'), "\nОшибка: файл слишком большой!"},
      // A mostly Latin text whose Russian word is KOI8-R: «Запись» says so
      // by its capital, «запись» is «ЪБРЙУШ» in Windows-1251 as well.
      {"ASCII with a capitalised KOI8-R word", "// TODO: rename to \xFA\xC1\xD0\xC9\xD3\xD8 before the program exits, then return zero.", koi8},
      {"ASCII with a small KOI8-R word", "// TODO: rename to \xDA\xC1\xD0\xC9\xD3\xD8 before the program exits, then return zero.",
       "\nРусского текста слишком мало, чтобы отличить KOI-8 от Windows-1251"},
      // Nothing to decode behind the mark: the same for UTF-8 as for UTF-16,
      // and nothing more to say than the first line does.
      {"UTF-16 whose first unit is U+0000", "\xFF\xFE\0\0abcd"s, ""},
      {"UTF-8 mark, then a zero byte", "\xEF\xBB\xBF\0\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"s, ""},
      {"UTF-8 mark and zero bytes only", "\xEF\xBB\xBF\0\0\0\0\0"s, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileRun run;
    run.Convert(c.input);
    EXPECT_EQ(run.view.log, (Log{"BeginBusy", "ShowError Неизвестный формат файла!" + c.reason, "EndBusy"}));
    EXPECT_EQ(ListFolder(run.folder.Path()), "book.txt");
  }
}

// Source code or English with a Russian word has letter pairs in fewer than a
// tenth of its units: "ASCII", read by the code page its word is in.
TEST(ConvertFile, ReadsAMostlyLatinTextByItsRussianWords) {
  const std::string before = "// TODO: rename to ", after = " before the program exits, then return zero.";
  struct {
    const char* name;
    std::string word;
  } const cases[] = {
      {"Windows-1251", "\xE7\xE0\xEF\xE8\xF1\xFC"},
      {"CP866", "\xA7\xA0\xAF\xA8\xE1\xEC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileRun run;
    run.Convert(before + c.word + after);
    // «запись» in Windows-1251.
    EXPECT_EQ(ReadBytes(run.Output()), before + "\xE7\xE0\xEF\xE8\xF1\xFC" + after + "  \r\n");
    ASSERT_GE(run.view.log.size(), 3u);
    EXPECT_EQ(run.view.log.end()[-2], "ShowInfo Файл успешно конвертирован в " + run.Output());
  }
}

// What Windows-1251 lacks becomes '?', and the success says how many; the
// question marks that were in the text are not counted.
TEST(ConvertFile, CountsTheCharactersThatBecameQuestionMarks) {
  struct {
    const char* name;
    std::string input;
    std::string output;
    int substitutes;
  } const cases[] = {
      {"UTF-8, Greek and an emoji", "\xEF\xBB\xBF\xCE\xB1\xCE\xB2? \xF0\x9F\x98\x80 ok?", "??? ? ok?  \r\n", 3},
      {"UTF-8, Kazakh letters among Russian", "\xD2\x9B\xD0\xB0\xD0\xB7\xD0\xB0\xD2\x9B \xD1\x82\xD1\x96\xD0\xBB\xD1\x96",
       "?\xE0\xE7\xE0? \xF2\xB3\xEB\xB3  \r\n", 2},
      {"UTF-8, ill-formed", "\xEF\xBB\xBF" "ab\xFF\xC0\xAF\xE2\x84" "cd", "ab????cd  \r\n", 4},
      {"UTF-8, CJK", "\xEF\xBB\xBF\xE4\xB8\xAD\xE6\x96\x87 text", "?? text  \r\n", 2},
      {"UTF-16LE, surrogate pair and Greek", "\xFF\xFE\x3D\xD8\x00\xDE\xB1\x03?\x00" "a\x00"s, "??" "?a  \r\n", 2},
      {"CP866, box drawing", "\xC9\xCD\xCD\xBB \x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0!", "???? \xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0!  \r\n", 4},
      {"Windows-1251, nothing replaced", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0?", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0?  \r\n", 0},
      {"UTF-8, question marks only", "\xEF\xBB\xBF\xD0\x9F?? \xD0\x9F", "\xCF?? \xCF  \r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileRun run;
    run.Convert(c.input);
    EXPECT_EQ(ReadBytes(run.Output()), c.output);
    std::string message = "ShowInfo Файл успешно конвертирован в " + run.Output();
    if (c.substitutes > 0)
      message += "\nСимволов без соответствия в Windows-1251: " + std::to_string(c.substitutes) + " (заменены на «?»).";
    ASSERT_GE(run.view.log.size(), 3u);
    EXPECT_EQ(run.view.log.end()[-2], message);
  }
}

#ifndef _WIN32
// Linux only: the test sees reads through access times, which NTFS updates
// lazily, an hour late, and Wine not at all.

// Sets the file's last access two days back, so that the next read, under the
// usual relatime, moves it.
timespec AgeAccessTime(const std::string& path) {
  timespec times[2] = {{::time(nullptr) - 2 * 24 * 3600, 0}, {0, UTIME_OMIT}};
  EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_atim;
}

timespec AccessTime(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_atim;
}

// A file of many gigabytes was read whole into memory, only to be refused as
// too big: the window hung for a minute on 4 GB and the memory ran out on more.
TEST(ConvertFile, DoesNotReadAFileTooBigToConvert) {
  TempFolder folder;
  const std::string probe = folder.Write("probe.txt", "abcdefgh");
  const timespec aged = AgeAccessTime(probe);
  EXPECT_EQ(ReadBytes(probe), "abcdefgh");
  if (AccessTime(probe).tv_sec == aged.tv_sec) GTEST_SKIP() << "this file system does not record reads";

  const std::string input = folder.Write("book.txt", std::string(600'000, 'a'));
  const timespec before = AgeAccessTime(input);
  RecordingView view;
  TextBuffer buffer;
  ConvertFile(input, buffer, view);
  EXPECT_EQ(view.log, (Log{"BeginBusy", "ShowError Неизвестный формат файла!\nОшибка: файл слишком большой!", "EndBusy"}));
  EXPECT_EQ(AccessTime(input).tv_sec, before.tv_sec);
}
#endif

// A path where no file is present is refused with why on the second line.
TEST(ConvertFile, ChecksPathsBeforeGettingBusy) {
  TempFolder folder;
  std::filesystem::create_directory(folder.Path() / "folder");
  const std::string book = folder.Write("book.txt", "abcdefgh");
  folder.Write("book_converted.txt", "older result");
  const auto notFound = [](const std::string& path, const std::string& why) {
    return "Файл " + path + " не найден!\n" + why;
  };
  struct Case {
    const char* name;
    std::string input;
    std::string message;
  };
  std::vector<Case> cases = {
      {"empty path", "", "Файл  не найден!\nВведите путь к файлу или выберите файл кнопкой «..»."},
      {"missing file", folder.File("missing.txt"),
       notFound(folder.File("missing.txt"), "Файла с таким именем в папке нет.")},
      {"missing folder", folder.File("nowhere/book.txt"),
       notFound(folder.File("nowhere/book.txt"), "Папки, указанной в пути, нет.")},
      {"a file taken for a folder", folder.File("book.txt/book.txt"),
       notFound(folder.File("book.txt/book.txt"), "Папки, указанной в пути, нет.")},
      {"folder", folder.File("folder"), notFound(folder.File("folder"), "Это имя папки, а не файла.")},
      {"output exists", book, "Файл " + folder.File("book_converted.txt") + " уже существует!"},
  };
#ifdef _WIN32
  cases.push_back({"a device", "NUL", notFound("NUL", "Это не обычный файл, а устройство, канал или сокет.")});
#else
  cases.push_back({"a device", "/dev/zero", notFound("/dev/zero", "Это не обычный файл, а устройство, канал или сокет.")});
  const std::string longName = folder.File(std::string(256, 'n') + ".txt");
  cases.push_back({"a name too long", longName, notFound(longName, "Имя файла или путь к нему слишком длинные.")});
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingView view;
    TextBuffer buffer;
    ConvertFile(c.input, buffer, view);
    EXPECT_EQ(view.log, Log{"ShowError " + c.message});
  }
  EXPECT_EQ(ReadBytes(folder.File("book_converted.txt")), "older result");
}

TEST(ConvertFile, ReportsProgressWhileJoining) {
  // 118 characters and a CR LF: the joined text is 120 long.
  FileRun run;
  run.Convert(std::string(118, 'a'));
  EXPECT_EQ(run.view.log, (Log{"BeginBusy", "SetProgress 42", "ProcessEvents", "SetProgress 83", "ProcessEvents",
                               "ShowInfo Файл успешно конвертирован в " + run.Output(), "EndBusy"}));
}

TEST(ConvertFile, StreamFailuresEndTheRunWithANotice) {
  {
    SCOPED_TRACE("a folder in place of the output");
    FileRun run;
    std::filesystem::create_directory(run.folder.Path() / "book_converted.txt");
    run.Convert("abcdefgh");
    EXPECT_EQ(run.view.log, (Log{"BeginBusy",
                                 "ShowNotice Ошибка: Cannot create file " + run.Output() + "\nЭто имя папки, а не файла.",
                                 "EndBusy"}));
  }
#ifndef _WIN32
  // Symbolic links and file-size limits are Linux's (see FileIsPresent above).
  {
    // Absent to the check, which follows links, but a name taken all the same.
    SCOPED_TRACE("a dangling link in place of the output");
    FileRun run;
    std::filesystem::create_symlink(run.folder.File("elsewhere.txt"), run.folder.Path() / "book_converted.txt");
    run.Convert("abcdefgh");
    EXPECT_EQ(run.view.log, (Log{"BeginBusy", "ShowError Файл " + run.Output() + " уже существует!", "EndBusy"}));
    EXPECT_FALSE(std::filesystem::exists(run.folder.File("elsewhere.txt")));
  }
  {
    SCOPED_TRACE("a short write");
    FileRun run;
    run.input = run.folder.Write("book.txt", std::string(5'000, 'a'));
    run.view.logProcessEvents = false;
    {
      FileSizeLimit limit(4'096);
      ConvertFile(run.input, run.buffer, run.view);
    }
    EXPECT_EQ(run.view.log.end()[-2],
              "ShowNotice Ошибка: Stream write error\n"
              "Файл слишком велик для этого диска или больше допустимого размера файлов.");
    EXPECT_EQ(run.view.log.back(), "EndBusy");
    EXPECT_EQ(ListFolder(run.folder.Path()), "book.txt");
  }
#endif
}

TEST(ConvertFile, OutputAppearingDuringTheRunIsNotReplaced) {
  FileRun run;
  run.view.logProcessEvents = false;
  run.view.onProcessEvents = [&] {
    if (!std::filesystem::exists(run.Output())) run.folder.Write("book_converted.txt", "someone else's");
  };
  run.Convert(std::string(100, 'a'));
  EXPECT_EQ(run.view.log, (Log{"BeginBusy", "SetProgress 49", "SetProgress 98",
                               "ShowError Файл " + run.Output() + " уже существует!", "EndBusy"}));
  EXPECT_EQ(ReadBytes(run.Output()), "someone else's");
  EXPECT_EQ(ListFolder(run.folder.Path()), "book.txt book_converted.txt");
}

TEST(ConvertFile, OtherFailuresPropagateAfterEndBusy) {
  FileRun run;
  run.view.logProcessEvents = false;
  run.view.onProcessEvents = [] { throw std::runtime_error("window gone"); };
  EXPECT_THROW(run.Convert(std::string(100, 'a')), std::runtime_error);
  EXPECT_EQ(run.view.log, (Log{"BeginBusy", "SetProgress 49", "EndBusy"}));
  EXPECT_EQ(ListFolder(run.folder.Path()), "book.txt");
}

// The output of a short name stays beside it, even where the folder that
// the name's last four characters would reach into exists.
TEST(ConvertFile, KeepsAShortNamesOutputInItsFolder) {
  FileRun run;
  std::filesystem::create_directory(run.folder.Path() / "texts");
  // "texts/ab" less four characters is "text"; Windows drops the dot that
  // ends a folder's name.
#ifdef _WIN32
  const char* elsewhere = "text_converted";
#else
  const char* elsewhere = "text_converted.";
#endif
  std::filesystem::create_directory(run.folder.Path() / elsewhere);
  run.Convert("abcdefgh", "texts/ab");
  EXPECT_EQ(run.view.log.end()[-2], "ShowInfo Файл успешно конвертирован в " + run.Output());
  EXPECT_EQ(ListFolder(run.folder.Path() / "texts"), "_converted.ab ab");
  EXPECT_EQ(ReadBytes((run.folder.Path() / "texts" / "_converted.ab").string()), "abcdefgh  \r\n");
  EXPECT_EQ(ListFolder(run.folder.Path() / elsewhere), "");
}

TEST(ConvertFile, BufferKeepsTheDecodedTextAndIsReplacedNextRun) {
  FileRun run;
  run.Convert("\x8F\xE0\xA8\xA2\xA5\xE2 abc", "first.txt");
  EXPECT_EQ(run.buffer.CurrentText(), "\xCF\xF0\xE8\xE2\xE5\xF2 abc\r\n");
  run.Convert("abc", "second.txt");
  EXPECT_EQ(run.buffer.CurrentText(), "");
}

TEST(ConvertFile, HandlesCyrillicFileNames) {
  FileRun run;
  run.folder.Write("книга.txt", "abcdefgh");
  run.input = (run.folder.Path() / "").string() + "\xEA\xED\xE8\xE3\xE0.txt";
  ConvertFile(run.input, run.buffer, run.view);
  EXPECT_EQ(ListFolder(run.folder.Path()), "книга.txt книга_converted.txt");
  EXPECT_EQ(run.view.log[1], "ShowInfo Файл успешно конвертирован в " + run.folder.File("книга_converted.txt"));
}

}  // namespace
