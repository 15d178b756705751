/*
 * Tests the converter's command line in three ways: cli::ParseArguments called directly on
 * argument lists, the built program run as a child process in a fresh temporary folder, and
 * cli::Run called in this process with its own streams and, where a failure cannot be caused from
 * outside, a replaced conversion. A child-process case writes its input files with RunIn and then
 * compares standard output, standard error, exit status and the folder's listing afterwards, so
 * each case's folder must be its own. Exit statuses seen here are 0 when every file converts, 1
 * when any file or result fails, and 2 for a usage error.
 */
#include "cli/run.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/arguments.h"
#include "engine/errors.h"
#include "tests/cli/run_program.h"
#include "tests/cli/sample_texts.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::ConvertedText;
using testing_support::Koi8Text;
using testing_support::ListFolder;
using testing_support::ProgramRun;
using testing_support::ProgramSetting;
using testing_support::ReadBytes;
using testing_support::RunProgram;
using testing_support::TempFolder;
using testing_support::Utf8Text;
using testing_support::Win1251Text;
using Files = std::vector<std::pair<std::string, std::string>>;
using Args = std::vector<std::string>;

// Path of the built program, fixed at build time by ULVAR_CONVERT_PROGRAM; every RunIn starts it.
const std::string Program = ULVAR_CONVERT_PROGRAM;


// "/?" asks for the help on Windows only; here it is a file in the root.
TEST(ParseArguments, SlashQuestionMarkIsAFileOutsideWindows) {
  const cli::Arguments parsed = cli::ParseArguments({"/?"});
  EXPECT_FALSE(parsed.showHelp);
  // The name is kept unchanged as the only file, so the program will try to open it like any other
  // path.
  EXPECT_EQ(parsed.files, Args{"/?"});
}

// Options come only from what the user typed: a name a wildcard stood for is
// a file, whatever it looks like.
TEST(ParseArguments, TakesNamesFromWildcardsAsFiles) {
  // Each cli::Argument pairs a word with a flag that is true when a wildcard produced it: a typed
  // word may be an option, a matched one is always a file, even "--" or "-h".
  struct {
    const char* name;
    std::vector<cli::Argument> args;
    Args files;
    bool detectOnly;
    bool showHelp;
    std::string unknownOption;
  } const cases[] = {
      {"typed options", {{"--detect", false}, {"-h", false}, {"a.txt", false}}, {"a.txt"}, true, true, ""},
      {"matches like options", {{"--detect", true}, {"-h", true}, {"--help", true}, {"-V", true}, {"a.txt", true}},
       {"--detect", "-h", "--help", "-V", "a.txt"}, false, false, ""},
      {"a match named --", {{"--", true}, {"--detect", false}, {"b.txt", true}}, {"--", "b.txt"}, true, false, ""},
      {"a match like an unknown option", {{"-x", true}}, {"-x"}, false, false, ""},
      {"a match named /?", {{"/?", true}}, {"/?"}, false, false, ""},
      {"typed --, then matches", {{"--", false}, {"-h", true}}, {"-h"}, false, false, ""},
      {"a typed unknown option", {{"-x", false}, {"a.txt", true}}, {"a.txt"}, false, false, "-x"},
  };
  // Case by case: a matched "--" does not end the options, so the typed "--detect" after it still
  // sets detectOnly; a typed "--" ends them, and the matched "-h" after it is a file either way; a
  // typed unknown option is recorded while the matched file is still kept.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const cli::Arguments parsed = cli::ParseArguments(c.args);
    EXPECT_EQ(parsed.files, c.files);
    EXPECT_EQ(parsed.detectOnly, c.detectOnly);
    EXPECT_EQ(parsed.showHelp, c.showHelp);
    // No case types a version option, so showVersion stays false throughout.
    EXPECT_FALSE(parsed.showVersion);
    EXPECT_EQ(parsed.unknownOption, c.unknownOption);
  }
}

// Writes each (name, bytes) pair before the run and points the child at the folder, so the
// relative names in `args` and in the expected messages resolve there. Names with a subfolder,
// such as "docs/a.txt", need that subfolder made first, as the folder tests do. `setting` is taken
// by value, so setting the folder here leaves the caller's copy as it was.
ProgramRun RunIn(const TempFolder& folder, const Files& files, const Args& args, ProgramSetting setting = {}) {
  for (const auto& [name, bytes] : files) folder.Write(name, bytes);
  setting.workingDirectory = folder.Path();
  return RunProgram(Program, args, setting);
}

// Expected listings are in byte order, not the order written: "u.txt w.txt" though w.txt comes
// first. A usage error ("no file", an unknown option) gives 2 and converts nothing, so a.txt stays
// without an output; "--detect" given after the files still applies, and the missing file's
// message goes to standard error with its name before it, while its line in standard output gives
// the reason after a tab.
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
      {"missing", {}, {"nope.txt"}, "", "Файл nope.txt не найден!\nФайла с таким именем в папке нет.\n", 1, ""},
      {"a folder with no text in it", {{"notes.md", Win1251Text}}, {"."}, "", "Файлов для конвертации не найдено\n", 1,
       "notes.md"},
      {"detect, a folder with no text in it", {{"notes.md", Win1251Text}}, {"--detect", "."}, "",
       "Файлов для конвертации не найдено\n", 1, "notes.md"},
      {"output exists", {{"book.txt", Win1251Text}, {"book_converted.txt", "old"}}, {"book.txt"},
       "", "Файл book_converted.txt уже существует!\n", 1, "book.txt book_converted.txt"},
      {"KOI8-R, with the reason", {{"koi.txt", Koi8Text}}, {"koi.txt"},
       "", "Неизвестный формат файла!\nФормат KOI-8 программой не поддерживается\n", 1, "koi.txt"},
      {"too small, with the reason", {{"tiny.txt", "abc"}}, {"tiny.txt"},
       "", "Неизвестный формат файла!\nОшибка: файл слишком малый!\n", 1, "tiny.txt"},
      {"broken mark, with the reason", {{"bad.txt", "\xEF\xBB\x41" "bcdefgh"}}, {"bad.txt"},
       "", "Неизвестный формат файла!\nОшибка: файл начинается с неполной метки UTF-8 (EF BB без BF)\n", 1, "bad.txt"},
      {"zero byte, with the reason", {{"nul.txt", std::string("abc\0defgh", 9)}}, {"nul.txt"},
       "", "Неизвестный формат файла!\nОшибка: невозможный символ #0\n", 1, "nul.txt"},
      {"too big, with the reason", {{"big.txt", std::string(512'002, 'a')}}, {"big.txt"},
       "", "Неизвестный формат файла!\nОшибка: файл слишком большой!\n", 1, "big.txt"},
      // «запись» in KOI8-R, all small, is «ЪБРЙУШ» in Windows-1251: nothing tells which.
      {"mostly Latin with a small KOI8-R word, with the reason", {{"code.c", "// TODO: rename to \xDA\xC1\xD0\xC9\xD3\xD8 before the program exits, then return zero."}},
       {"code.c"}, "", "Неизвестный формат файла!\nРусского текста слишком мало, чтобы отличить KOI-8 от Windows-1251\n", 1, "code.c"},
      {"characters without a counterpart counted", {{"greek.txt", Utf8Text + " \xCE\xB1\xCE\xB2\xCE\xB3"}}, {"greek.txt"},
       "Файл успешно конвертирован в greek_converted.txt\nСимволов без соответствия в Windows-1251: 3 (заменены на «?»).\n",
       "", 0, "greek.txt greek_converted.txt"},
      // The Windows-1251 spelling "??.txt" names another file, which must stay untouched.
      {"name outside Windows-1251", {{"日本.txt", Win1251Text}, {"??.txt", Win1251Text}}, {"日本.txt"},
       "", "Имя файла нельзя передать в Windows-1251: в нём есть символы, которых в ней нет\n", 1, "??.txt 日本.txt"},
      {"-- ends the options", {{"--detect", Win1251Text}}, {"--", "--detect"},
       "Файл успешно конвертирован в --de_converted.ect\n", "", 0, "--de_converted.ect --detect"},
      {"detect, all convertible", {{"w.txt", Win1251Text}, {"u.txt", Utf8Text}}, {"--detect", "w.txt", "u.txt"},
       "w.txt\tWin1251\nu.txt\tUTF-8\n", "", 0, "u.txt w.txt"},
      {"detect, some not", {{"w.txt", Win1251Text}, {"k.txt", Koi8Text}}, {"w.txt", "k.txt", "nope.txt", "--detect"},
       "w.txt\tWin1251\nk.txt\tФормат KOI-8 программой не поддерживается\nnope.txt\tОшибка: не открыть файл!\n",
       "nope.txt: Файла с таким именем в папке нет.\n", 1, "k.txt w.txt"},
      {"no file", {}, {}, "", "ulvar-convert: не указан ни один файл\nСправка: ulvar-convert --help\n", 2, ""},
      {"detect without a file", {}, {"--detect"},
       "", "ulvar-convert: не указан ни один файл\nСправка: ulvar-convert --help\n", 2, ""},
      {"unknown option converts nothing", {{"a.txt", Win1251Text}}, {"a.txt", "--frobnicate"},
       "", "ulvar-convert: неизвестный параметр «--frobnicate»\nСправка: ulvar-convert --help\n", 2, "a.txt"},
      {"version", {}, {"--version"}, "ulvar-convert 2.0.0.0\n", "", 0, ""},
  };
  // A fresh folder per case, so no case sees an earlier case's outputs.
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

// Each line of a message of two gets the file's name.
TEST(UlvarConvert, GoesOnAfterAFileThatFailsInTheMiddle) {
  // b.txt is refused and c.txt holds a four-byte UTF-8 character that Windows-1251 lacks; the run
  // still reaches c.txt after b.txt fails.
  const TempFolder folder;
  const ProgramRun run = RunIn(folder, {{"a.txt", Win1251Text}, {"b.txt", Koi8Text}, {"c.txt", Utf8Text + "\xF0\x9F\x98\x80"}},
                               {"a.txt", "b.txt", "c.txt"});
  // Standard output holds only successes and their notes; refusals and the batch's counts go to
  // standard error.
  EXPECT_EQ(run.out,
            "a.txt: Файл успешно конвертирован в a_converted.txt\n"
            "c.txt: Файл успешно конвертирован в c_converted.txt\n"
            "c.txt: Символов без соответствия в Windows-1251: 1 (заменены на «?»).\n");
  EXPECT_EQ(run.err,
            "b.txt: Неизвестный формат файла!\n"
            "b.txt: Формат KOI-8 программой не поддерживается\n"
            "Конвертировано: 2 файла\n"
            "  из них с заменой символов на «?»: 1 файл\n"
            "Не конвертировано из-за формата: 1 файл\n"
            "  Формат KOI-8 не поддерживается — 1 файл\n");
  // One refusal is enough for 1, though two files converted.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(ListFolder(folder.Path()), "a.txt a_converted.txt b.txt c.txt c_converted.txt");
  EXPECT_EQ(ReadBytes(folder.File("a_converted.txt")), ConvertedText);
  // The character without a counterpart became a single "?", matching the count of 1 reported
  // above.
  EXPECT_EQ(ReadBytes(folder.File("c_converted.txt")), "\xCF\xF0\xE8\xE2\xE5\xF2  \xEC\xE8\xF0?  \r\n");
}

// A status line is drawn only when standard error counts as a terminal and there is more than one
// file: "\r" returns to the line's start and "\x1b[K" erases what is left of it. Before a message,
// the line is erased with "\r\x1b[K" so the message starts on a clean line.
TEST(UlvarConvert, DrawsTheStatusLineOnlyOnATerminalWithSeveralFiles) {
  const std::string longName = std::string(100, 'n') + ".txt";
  struct {
    const char* name;
    Files files;
    Args args;
    std::string err;
  } const cases[] = {
      {"several files, messages kept out of the line", {{"a.txt", Win1251Text}, {"b.txt", Koi8Text}}, {"a.txt", "b.txt"},
       "\rГотово 0 из 2: a.txt\x1b[K"
       "\rГотово 1 из 2: b.txt\x1b[K\r\x1b[K"
       "b.txt: Неизвестный формат файла!\nb.txt: Формат KOI-8 программой не поддерживается\n"
       "Конвертировано: 1 файл\nНе конвертировано из-за формата: 1 файл\n  Формат KOI-8 не поддерживается — 1 файл\n"},
      // Cut to 79 of the 80 columns, or the line would wrap and "\r" no longer erase it.
      {"long name cut to the width", {{longName, Win1251Text}, {"b.txt", Win1251Text}}, {longName, "b.txt"},
       "\rГотово 0 из 2: " + std::string(64, 'n') + "\x1b[K\rГотово 1 из 2: b.txt\x1b[K\r\x1b[KКонвертировано: 2 файла\n"},
      {"one file", {{"a.txt", Win1251Text}}, {"a.txt"}, ""},
  };
  // The prefix "Готово 0 из 2: " is 15 characters, so the 100-character name is cut to 64 of them:
  // 15 + 64 = 79 columns, one less than the 80 wide.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFolder folder;
    ProgramSetting onTerminal;
    onTerminal.errOnTerminal = true;
    const ProgramRun run = RunIn(folder, c.files, c.args, onTerminal);
    EXPECT_EQ(run.err, c.err);
  }
}

// A folder gives its texts and its subfolders', folder by folder in name
// order, each labelled, and the batch ends with its counts; run again, each
// output is an earlier run's and is skipped, never converted again.
TEST(UlvarConvert, ConvertsTheTextsOfAFolderAndSkipsItsOutputsWhenRunAgain) {
  // The expected output shows that notes.md and .hidden.txt are passed over, that an upper-case
  // ".TXT" is taken and kept in its output's name, and that B.TXT comes before a.txt because upper
  // case sorts first in byte order. The subfolder's file comes after the folder's own.
  const TempFolder folder;
  std::filesystem::create_directories(folder.Path() / "docs" / "sub");
  const ProgramRun first =
      RunIn(folder,
            {{"docs/a.txt", Win1251Text}, {"docs/B.TXT", Utf8Text}, {"docs/notes.md", Win1251Text},
             {"docs/.hidden.txt", Win1251Text}, {"docs/sub/c.txt", Koi8Text}},
            {"docs"});
  EXPECT_EQ(first.out,
            "docs/B.TXT: Файл успешно конвертирован в docs/B_converted.TXT\n"
            "docs/a.txt: Файл успешно конвертирован в docs/a_converted.txt\n");
  EXPECT_EQ(first.err,
            "docs/sub/c.txt: Неизвестный формат файла!\n"
            "docs/sub/c.txt: Формат KOI-8 программой не поддерживается\n"
            "Конвертировано: 2 файла\n"
            "Не конвертировано из-за формата: 1 файл\n"
            "  Формат KOI-8 не поддерживается — 1 файл\n");
  EXPECT_EQ(first.exitCode, 1);

  // No files are written this time, so the second run sees the first run's outputs: each output is
  // skipped on standard output, each input is refused on standard error because its output exists,
  // and the status is 1.
  const ProgramRun again = RunIn(folder, {}, {"docs"});
  EXPECT_EQ(again.out,
            "docs/B_converted.TXT: Файл пропущен: это результат конвертации файла docs/B.TXT\n"
            "docs/a_converted.txt: Файл пропущен: это результат конвертации файла docs/a.txt\n");
  EXPECT_EQ(again.err,
            "docs/B.TXT: Файл docs/B_converted.TXT уже существует!\n"
            "docs/a.txt: Файл docs/a_converted.txt уже существует!\n"
            "docs/sub/c.txt: Неизвестный формат файла!\n"
            "docs/sub/c.txt: Формат KOI-8 программой не поддерживается\n"
            "Не конвертировано из-за формата: 1 файл\n"
            "  Формат KOI-8 не поддерживается — 1 файл\n"
            "Не конвертировано, результат уже существует: 2 файла\n"
            "Пропущено, это результаты прежней конвертации: 2 файла\n");
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(ListFolder(folder.Path() / "docs"), ".hidden.txt B.TXT B_converted.TXT a.txt a_converted.txt notes.md sub");

  // In detect mode the skipped outputs are listed on standard output with their reason, standard
  // error stays empty, and the status is still 1 because of the KOI-8 file.
  const ProgramRun detected = RunIn(folder, {}, {"--detect", "docs"});
  EXPECT_EQ(detected.out,
            "docs/B.TXT\tUTF-8\n"
            "docs/B_converted.TXT\tФайл пропущен: это результат конвертации файла docs/B.TXT\n"
            "docs/a.txt\tWin1251\n"
            "docs/a_converted.txt\tФайл пропущен: это результат конвертации файла docs/a.txt\n"
            "docs/sub/c.txt\tФормат KOI-8 программой не поддерживается\n");
  EXPECT_EQ(detected.err, "");
  EXPECT_EQ(detected.exitCode, 1);
}

// `ulvar-convert *.txt` run twice: the shell names the outputs of the first
// run too, and they are skipped.
TEST(UlvarConvert, SkipsTheOutputsAmongItsArgumentsWhenRunAgain) {
  // The outputs are named among the arguments as the shell would give them from a wildcard, yet
  // they are typed words here, and they are still recognised as earlier results.
  const TempFolder folder;
  const ProgramRun first = RunIn(folder, {{"x.txt", Win1251Text}, {"y.txt", Win1251Text}}, {"x.txt", "y.txt"});
  EXPECT_EQ(first.exitCode, 0) << first.err;
  const ProgramRun again = RunIn(folder, {}, {"x.txt", "x_converted.txt", "y.txt", "y_converted.txt"});
  EXPECT_EQ(again.out,
            "x_converted.txt: Файл пропущен: это результат конвертации файла x.txt\n"
            "y_converted.txt: Файл пропущен: это результат конвертации файла y.txt\n");
  EXPECT_EQ(again.err,
            "x.txt: Файл x_converted.txt уже существует!\n"
            "y.txt: Файл y_converted.txt уже существует!\n"
            "Не конвертировано, результат уже существует: 2 файла\n"
            "Пропущено, это результаты прежней конвертации: 2 файла\n");
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(ListFolder(folder.Path()), "x.txt x_converted.txt y.txt y_converted.txt");
  // The first run's output is left exactly as it was.
  EXPECT_EQ(ReadBytes(folder.File("x_converted.txt")), ConvertedText);
}

// A subfolder the user may not read is said, with its cause, and counted;
// the rest of the folder is converted.
TEST(UlvarConvert, TellsOfASubfolderItMayNotRead) {
  // `asUser` runs the program without the rights that would let it read a folder with no
  // permissions anyway. The parent folders are opened to all, so that only "locked" fails.
  const TempFolder folder;
  std::filesystem::create_directories(folder.Path() / "docs" / "locked");
  ProgramSetting asUser;
  asUser.asUser = true;
  folder.Write("docs/locked/secret.txt", Win1251Text);
  folder.Write("docs/a.txt", Win1251Text);
  using std::filesystem::perms;
  std::filesystem::permissions(folder.Path(), perms::all);
  std::filesystem::permissions(folder.Path() / "docs", perms::all);
  std::filesystem::permissions(folder.Path() / "docs" / "locked", perms::none);
  const ProgramRun run = RunIn(folder, {}, {"docs"}, asUser);
  EXPECT_EQ(run.out, "docs/a.txt: Файл успешно конвертирован в docs/a_converted.txt\n");
  EXPECT_EQ(run.err,
            "docs/locked: Не удалось прочитать папку docs/locked\n"
            "docs/locked: Нет прав на доступ к файлу или к его папке.\n"
            "Конвертировано: 1 файл\n"
            "Не удалось прочитать: 1 папка\n");
  EXPECT_EQ(run.exitCode, 1);
  // a_converted.txt exists from the run before, so detection lists it as a skipped result.
  const ProgramRun detected = RunIn(folder, {}, {"--detect", "docs"}, asUser);
  EXPECT_EQ(detected.out,
            "docs/a.txt\tWin1251\n"
            "docs/a_converted.txt\tФайл пропущен: это результат конвертации файла docs/a.txt\n");
  EXPECT_EQ(detected.err,
            "docs/locked: Не удалось прочитать папку docs/locked\n"
            "docs/locked: Нет прав на доступ к файлу или к его папке.\n");
  EXPECT_EQ(detected.exitCode, 1);
  // Gives the owner back access to "locked", so that the temporary folder and the file in it can
  // be removed; an EXPECT failure above does not return, so this line is always reached.
  std::filesystem::permissions(folder.Path() / "docs" / "locked", perms::owner_all);
}

// A limit of 4 bytes on the file size, far below the output's size: the write fails partway.
TEST(UlvarConvert, ReportsAWriteBeyondTheFileSizeLimitAsAStreamError) {
  const TempFolder folder;
  ProgramSetting limited;
  limited.fileSizeLimit = 4;
  const ProgramRun run = RunIn(folder, {{"book.txt", Win1251Text}}, {"book.txt"}, limited);
  // No signal ended the run; the failure is reported as a stream error with its cause, and no
  // partial output is left behind.
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Ошибка: Stream write error\n"
            "Файл слишком велик для этого диска или больше допустимого размера файлов.\n");
  EXPECT_EQ(ListFolder(folder.Path()), "book.txt");
}

// `ulvar-convert *.txt | head -1`: once the reader is gone, every file is
// still converted, and the lost results are reported, not a silent death
// by SIGPIPE in the middle of the list.
TEST(UlvarConvert, GoesOnWhenItsOutputPipeIsClosed) {
  // Standard output's reader is gone before the run starts. Both passes share one folder, and
  // RunIn writes the same three inputs again for each.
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
    // A conversion's counts go to standard error, which is open.
    EXPECT_EQ(run.err, std::string(*option == '\0' ? "Конвертировано: 3 файла\n" : "") +
                           "ulvar-convert: не удалось записать результаты в стандартный вывод\n");
  }
  // Every output exists after both passes, the last one written whole.
  EXPECT_EQ(ListFolder(folder.Path()), "a.txt a_converted.txt b.txt b_converted.txt c.txt c_converted.txt");
  EXPECT_EQ(ReadBytes(folder.File("c_converted.txt")), ConvertedText);
}

// Help and version are results too: lost, they are no success.
TEST(UlvarConvert, HelpAndVersionFailWhenTheirOutputIsLost) {
  const TempFolder folder;
  ProgramSetting closed;
  closed.outClosed = true;
  for (const char* option : {"--help", "-h", "--version", "-V"}) {
    SCOPED_TRACE(option);
    const ProgramRun run = RunIn(folder, {}, {option}, closed);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "ulvar-convert: не удалось записать результаты в стандартный вывод\n");
  }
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
  // From 2,048 to 24,576 KiB in 256 KiB steps, 89 limits in all; memoryLimit is in bytes, hence
  // the factor 1,024. The output is removed before each run, or a success at one limit would make
  // the next run refuse the file because its output exists.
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
      // 400,000 bytes with no line break give 400,004: the last line's break as two spaces, then
      // CR LF.
      EXPECT_EQ(ReadBytes(folder.File("book_converted.txt")).size(), 400'004u);
      continue;
    }
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Ошибка: Out of memory\nНе хватило памяти.\n");
    // A failure must leave no output file at all.
    EXPECT_EQ(ListFolder(folder.Path()), "book.txt");
    ++reported;
  }
  // The sweep reaches both sides.
  EXPECT_GT(reported, 0);
  EXPECT_GT(converted, 0);
#endif
}

// Just above the least the program loads in, nothing is left for the C++
// runtime's own reserve for exceptions, and the exception for running out of
// memory could not be made: an abort. Every limit of the first 256 KiB at
// which the program starts at all is tried.
TEST(UlvarConvert, OutOfMemoryJustAboveTheLoaderIsReportedNeverAnAbort) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory: no memory limit fits it";
#else
  const TempFolder folder;
  folder.Write("book.txt", std::string(400'000, 'a'));
  // One run of the program at `kib` KiB, converting the same 400,000-byte file.
  const auto runWithin = [&folder](rlim_t kib) {
    ProgramSetting limited;
    limited.memoryLimit = kib * 1024;
    return RunIn(folder, {}, {"book.txt"}, limited);
  };
  // The least that starts it, to 16 KiB.
  rlim_t low = 1'024, high = 65'536;
  // Halves the gap, moving `low` to limits at which the program could not start (127) and `high`
  // to those at which it did, until they are at most 16 KiB apart. This assumes that 1,024 KiB is
  // too little to start and that 65,536 KiB is enough.
  while (high - low > 16) {
    const rlim_t middle = (low + high) / 2;
    (runWithin(middle).exitCode == 127 ? low : high) = middle;
  }
  int started = 0;
  // Tries every 8 KiB from the last limit that could not start to 256 KiB above the first that
  // did: about 34 limits.
  for (rlim_t kib = low; kib <= high + 256; kib += 8) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    std::filesystem::remove(folder.File("book_converted.txt"));
    const ProgramRun run = runWithin(kib);
    ASSERT_EQ(run.signal, 0) << run.err;
    if (run.exitCode == 127) continue;
    ++started;
    if (run.exitCode == 0) continue;
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Ошибка: Out of memory\nНе хватило памяти.\n");
  }
  // More than 16 of these limits must have started the program, or the sweep barely left the
  // loader's edge.
  EXPECT_GT(started, 16);
#endif
}

// A help option after a file name still prints the help on standard output, with an empty standard
// error and status 0.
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
    if (path == b)
      throw engine::EInOutError("I/O error: Input/output error", engine::FailureCause::System(EIO));
    return engine::DraftConversion(path, buffer, view);
  };
  std::ostringstream out, err;
  EXPECT_EQ(cli::Run({a, b, c}, out, err, {}, convert), 1);
  // Its cause in Russian under it, with the file's name on each line.
  EXPECT_EQ(err.str(), b + ": Ошибка: I/O error: Input/output error\n" + b +
                           ": Диск отключён, не готов или сообщил об ошибке чтения или записи.\n"
                           "Конвертировано: 2 файла\n"
                           "Не конвертировано из-за ошибки: 1 файл\n"
                           "  Диск отключён, не готов или сообщил об ошибке чтения или записи — 1 файл\n");
  EXPECT_EQ(out.str(), a + ": Файл успешно конвертирован в " + folder.File("a_converted.txt") + "\n" + c +
                           ": Файл успешно конвертирован в " + folder.File("c_converted.txt") + "\n");
  EXPECT_EQ(ListFolder(folder.Path()), "a.txt a_converted.txt b.txt c.txt c_converted.txt");
}

// A view that changes the input file just before the refusal reaches it, as
// another program may at any moment.
class ChangingInputView : public engine::ConversionView {
 public:
  // Forwards every call to the wrapped view; only ShowError first overwrites the input with "abc",
  // which alone would be refused as too small, so a reason found by reading the file again would
  // differ.
  ChangingInputView(engine::ConversionView& view, std::string path) : view_(view), path_(std::move(path)) {}
  void ShowError(const std::string& text) override {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << "abc";
    view_.ShowError(text);
  }
  void ShowInfo(const std::string& text) override { view_.ShowInfo(text); }
  void ShowNotice(const std::string& text) override { view_.ShowNotice(text); }
  void BeginBusy() override { view_.BeginBusy(); }
  void EndBusy() override { view_.EndBusy(); }
  void SetProgress(int percent) override { view_.SetProgress(percent); }
  void ProcessEvents() override { view_.ProcessEvents(); }

 private:
  // The wrapped view is held by reference and must outlive this one; in the test both live only
  // for the one call of the conversion.
  engine::ConversionView& view_;
  std::string path_;
};

// The reason is the one the run found in the bytes it refused, not what a
// second look at the file would find.
TEST(Run, GivesTheReasonOfTheBytesTheRunRefused) {
  const TempFolder folder;
  const std::string file = folder.Write("k.txt", Koi8Text);
  // A new changing view wraps the run's own view for each conversion, so the refusal still reaches
  // the run's output.
  const auto convert = [](const std::string& path, engine::TextBuffer& buffer, engine::ConversionView& view) {
    ChangingInputView changing(view, path);
    return engine::DraftConversion(path, buffer, changing);
  };
  std::ostringstream out, err;
  EXPECT_EQ(cli::Run({file}, out, err, {}, convert), 1);
  EXPECT_EQ(err.str(), "Неизвестный формат файла!\nФормат KOI-8 программой не поддерживается\n");
  // Shows that the file really was changed before the refusal was shown.
  EXPECT_EQ(ReadBytes(file), "abc");
}

TEST(Run, FailsWhenTheResultsCannotBeWritten) {
  const TempFolder folder;
  const std::string file = folder.Write("w.txt", Win1251Text);
  std::ostringstream out, err;
  // The stream is failed before the run, so the detect result cannot be written; the run must
  // return 1 and say so on standard error.
  out.setstate(std::ios::badbit);
  EXPECT_EQ(cli::Run({"--detect", file}, out, err, {}), 1);
  EXPECT_EQ(err.str(), "ulvar-convert: не удалось записать результаты в стандартный вывод\n");
}

}  // namespace
