#include "cli/console_view.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/errors.h"
#include "tests/cli/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::ListFolder;
using testing_support::ProgramRun;
using testing_support::ProgramSetting;
using testing_support::ReadBytes;
using testing_support::RunProgram;
using testing_support::TempFolder;
using Files = std::vector<std::pair<std::string, std::string>>;
using Args = std::vector<std::string>;

const std::string Program = ULVAR_CONVERT_PROGRAM;

// «Привет» CR LF «мир» in Windows-1251, and what the conversion makes of it.
const std::string Win1251Text = "\xCF\xF0\xE8\xE2\xE5\xF2\r\n\xEC\xE8\xF0";
const std::string ConvertedText = "\xCF\xF0\xE8\xE2\xE5\xF2  \xEC\xE8\xF0  \r\n";
// The same text in UTF-8 behind its byte-order mark.
const std::string Utf8Text = "\xEF\xBB\xBF\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n\xD0\xBC\xD0\xB8\xD1\x80";
// «Привет, мир! Как дела?» in KOI8-R.
const std::string Koi8Text = "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2! \xEB\xC1\xCB \xC4\xC5\xCC\xC1?";

// "/?" asks for the help on Windows only; here it is a file in the root.
TEST(ParseArguments, SlashQuestionMarkIsAFileOutsideWindows) {
  const cli::Arguments parsed = cli::ParseArguments({"/?"});
  EXPECT_FALSE(parsed.showHelp);
  EXPECT_EQ(parsed.files, Args{"/?"});
}

ProgramRun RunIn(const TempFolder& folder, const Files& files, const Args& args, ProgramSetting setting = {}) {
  for (const auto& [name, bytes] : files) folder.Write(name, bytes);
  setting.workingDirectory = folder.Path();
  return RunProgram(Program, args, setting);
}

TEST(UlvarConvert, PrintsEachOutcomeOnItsStreamWithItsExitStatus) {
  struct {
    const char* name;
    Files files;
    Args args;
    std::string out;
    std::string err;
    int exitCode;
    std::string folderAfter;
  } const cases[] = {
      {"converted", {{"book.txt", Win1251Text}}, {"book.txt"},
       "Файл успешно конвертирован в book_converted.txt\n", "", 0, "book.txt book_converted.txt"},
      {"Cyrillic name", {{"книга.txt", Win1251Text}}, {"книга.txt"},
       "Файл успешно конвертирован в книга_converted.txt\n", "", 0, "книга.txt книга_converted.txt"},
      {"missing", {}, {"nope.txt"}, "", "Файл nope.txt не найден!\n", 1, ""},
      {"output exists", {{"book.txt", Win1251Text}, {"book_converted.txt", "old"}}, {"book.txt"},
       "", "Файл book_converted.txt уже существует!\n", 1, "book.txt book_converted.txt"},
      {"KOI8-R, with the reason", {{"koi.txt", Koi8Text}}, {"koi.txt"},
       "", "Неизвестный формат файла!\nФормат KOI-8 программой не поддерживается\n", 1, "koi.txt"},
      {"too small, with the reason", {{"tiny.txt", "abc"}}, {"tiny.txt"},
       "", "Неизвестный формат файла!\nОшибка: файл слишком малый!\n", 1, "tiny.txt"},
      {"broken mark has no reason", {{"bad.txt", "\xEF\xBB\x41" "bcdefgh"}}, {"bad.txt"},
       "", "Неизвестный формат файла!\n", 1, "bad.txt"},
      // The Windows-1251 spelling "??.txt" names another file, which must stay untouched.
      {"name outside Windows-1251", {{"日本.txt", Win1251Text}, {"??.txt", Win1251Text}}, {"日本.txt"},
       "", "Имя файла нельзя передать в Windows-1251: в нём есть символы, которых в ней нет\n", 1, "??.txt 日本.txt"},
      {"-- ends the options", {{"--detect", Win1251Text}}, {"--", "--detect"},
       "Файл успешно конвертирован в --de_converted.ect\n", "", 0, "--de_converted.ect --detect"},
      {"detect, all convertible", {{"w.txt", Win1251Text}, {"u.txt", Utf8Text}}, {"--detect", "w.txt", "u.txt"},
       "w.txt\tWin1251\nu.txt\tUTF-8\n", "", 0, "u.txt w.txt"},
      {"detect, some not", {{"w.txt", Win1251Text}, {"k.txt", Koi8Text}}, {"w.txt", "k.txt", "nope.txt", "--detect"},
       "w.txt\tWin1251\nk.txt\tФормат KOI-8 программой не поддерживается\nnope.txt\tОшибка: не открыть файл!\n", "",
       1, "k.txt w.txt"},
      {"no file", {}, {}, "", "ulvar-convert: не указан ни один файл\nСправка: ulvar-convert --help\n", 2, ""},
      {"detect without a file", {}, {"--detect"},
       "", "ulvar-convert: не указан ни один файл\nСправка: ulvar-convert --help\n", 2, ""},
      {"unknown option converts nothing", {{"a.txt", Win1251Text}}, {"a.txt", "--frobnicate"},
       "", "ulvar-convert: неизвестный параметр «--frobnicate»\nСправка: ulvar-convert --help\n", 2, "a.txt"},
      {"version", {}, {"--version"}, "ulvar-convert 2.0.0.0\n", "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFolder folder;
    const ProgramRun run = RunIn(folder, c.files, c.args);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(ListFolder(folder.Path()), c.folderAfter);
  }
}

TEST(UlvarConvert, GoesOnAfterAFileThatFailsInTheMiddle) {
  const TempFolder folder;
  const ProgramRun run = RunIn(folder, {{"a.txt", Win1251Text}, {"b.txt", Koi8Text}, {"c.txt", Utf8Text}},
                               {"a.txt", "b.txt", "c.txt"});
  EXPECT_EQ(run.out,
            "a.txt: Файл успешно конвертирован в a_converted.txt\n"
            "c.txt: Файл успешно конвертирован в c_converted.txt\n");
  EXPECT_EQ(run.err,
            "b.txt: Неизвестный формат файла!\n"
            "b.txt: Формат KOI-8 программой не поддерживается\n");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(ListFolder(folder.Path()), "a.txt a_converted.txt b.txt c.txt c_converted.txt");
  EXPECT_EQ(ReadBytes(folder.File("a_converted.txt")), ConvertedText);
  EXPECT_EQ(ReadBytes(folder.File("c_converted.txt")), ConvertedText);
}

TEST(UlvarConvert, DrawsTheStatusLineOnlyOnATerminalWithSeveralFiles) {
  const std::string longName = std::string(100, 'n') + ".txt";
  struct {
    const char* name;
    Files files;
    Args args;
    std::string err;
  } const cases[] = {
      {"several files, messages kept out of the line", {{"a.txt", Win1251Text}, {"b.txt", Koi8Text}}, {"a.txt", "b.txt"},
       "\rГотово 0 из 2: a.txt\x1b[K\r\x1b[K"
       "\rГотово 1 из 2: b.txt\x1b[K\r\x1b[K"
       "b.txt: Неизвестный формат файла!\nb.txt: Формат KOI-8 программой не поддерживается\n"},
      // Cut to 79 of the 80 columns, or the line would wrap and "\r" no longer erase it.
      {"long name cut to the width", {{longName, Win1251Text}, {"b.txt", Win1251Text}}, {longName, "b.txt"},
       "\rГотово 0 из 2: " + std::string(64, 'n') + "\x1b[K\r\x1b[K\rГотово 1 из 2: b.txt\x1b[K\r\x1b[K"},
      {"one file", {{"a.txt", Win1251Text}}, {"a.txt"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFolder folder;
    ProgramSetting onTerminal;
    onTerminal.errOnTerminal = true;
    const ProgramRun run = RunIn(folder, c.files, c.args, onTerminal);
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(UlvarConvert, ReportsAWriteBeyondTheFileSizeLimitAsAStreamError) {
  const TempFolder folder;
  ProgramSetting limited;
  limited.fileSizeLimit = 4;
  const ProgramRun run = RunIn(folder, {{"book.txt", Win1251Text}}, {"book.txt"}, limited);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Ошибка: Stream write error\n");
  EXPECT_EQ(ListFolder(folder.Path()), "book.txt");
}

// `ulvar-convert *.txt | head -1`: once the reader is gone, every file is
// still converted, and the lost results are reported, not a silent death
// by SIGPIPE in the middle of the list.
TEST(UlvarConvert, GoesOnWhenItsOutputPipeIsClosed) {
  const TempFolder folder;
  ProgramSetting closed;
  closed.outClosed = true;
  for (const char* option : {"", "--detect"}) {
    SCOPED_TRACE(*option == '\0' ? "converting" : option);
    Args args = {"a.txt", "b.txt", "c.txt"};
    if (*option != '\0') args.insert(args.begin(), option);
    const ProgramRun run = RunIn(folder, {{"a.txt", Win1251Text}, {"b.txt", Utf8Text}, {"c.txt", Win1251Text}}, args, closed);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "ulvar-convert: не удалось записать результаты в стандартный вывод\n");
  }
  EXPECT_EQ(ListFolder(folder.Path()), "a.txt a_converted.txt b.txt b_converted.txt c.txt c_converted.txt");
  EXPECT_EQ(ReadBytes(folder.File("c_converted.txt")), ConvertedText);
}

// Memory limits from too little to start at all to plenty: wherever memory
// runs out, the program says so and fails, and never aborts.
TEST(UlvarConvert, OutOfMemoryIsReportedNeverAnAbort) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory: no memory limit fits it";
#else
  const TempFolder folder;
  folder.Write("book.txt", std::string(400'000, 'a'));
  int reported = 0;
  int converted = 0;
  for (rlim_t kib = 2'048; kib <= 24'576; kib += 256) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    std::filesystem::remove(folder.File("book_converted.txt"));
    ProgramSetting limited;
    limited.memoryLimit = kib * 1024;
    const ProgramRun run = RunIn(folder, {}, {"book.txt"}, limited);
    ASSERT_EQ(run.signal, 0) << run.err;
    if (run.exitCode == 127) continue;  // too little for the loader to start it
    if (run.exitCode == 0) {
      ++converted;
      EXPECT_EQ(ReadBytes(folder.File("book_converted.txt")).size(), 400'004u);
      continue;
    }
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Ошибка: Out of memory\n");
    EXPECT_EQ(ListFolder(folder.Path()), "book.txt");
    ++reported;
  }
  // The sweep reaches both sides.
  EXPECT_GT(reported, 0);
  EXPECT_GT(converted, 0);
#endif
}

TEST(UlvarConvert, PrintsHelpOnStandardOutput) {
  const TempFolder folder;
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    const ProgramRun run = RunIn(folder, {}, {"x.txt", option});
    EXPECT_THAT(run.out, testing::StartsWith("Использование: ulvar-convert [--detect] ФАЙЛ...\n"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitCode, 0);
  }
}

// The engine's failures outside the stream family cannot be brought about
// from outside the program, so the conversion is replaced here.
TEST(Run, ReportsAnEngineFailureForItsFileAndGoesOn) {
  const TempFolder folder;
  const std::string a = folder.Write("a.txt", Win1251Text);
  const std::string b = folder.Write("b.txt", Win1251Text);
  const std::string c = folder.Write("c.txt", Win1251Text);
  const auto convert = [&b](const std::string& path, engine::TextBuffer& buffer, engine::ConversionView& view) {
    if (path == b) throw engine::EInOutError("I/O error: Input/output error");
    engine::ConvertFile(path, buffer, view);
  };
  std::ostringstream out, err;
  EXPECT_EQ(cli::Run({a, b, c}, out, err, {}, convert), 1);
  EXPECT_EQ(err.str(), b + ": Ошибка: I/O error: Input/output error\n");
  EXPECT_EQ(out.str(), a + ": Файл успешно конвертирован в " + folder.File("a_converted.txt") + "\n" + c +
                           ": Файл успешно конвертирован в " + folder.File("c_converted.txt") + "\n");
  EXPECT_EQ(ListFolder(folder.Path()), "a.txt a_converted.txt b.txt c.txt c_converted.txt");
}

TEST(Run, FailsWhenTheResultsCannotBeWritten) {
  const TempFolder folder;
  const std::string file = folder.Write("w.txt", Win1251Text);
  std::ostringstream out, err;
  out.setstate(std::ios::badbit);
  EXPECT_EQ(cli::Run({"--detect", file}, out, err, {}), 1);
  EXPECT_EQ(err.str(), "ulvar-convert: не удалось записать результаты в стандартный вывод\n");
}

}  // namespace
