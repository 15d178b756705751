// ulvar-convert --detect tells what converting each file would do: the
// reading the conversion decodes it by, or the reason it refuses it, and a
// status that is the conversion's.
#include "cli/detection_report.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "cli/run.h"
#include "engine/code_pages.h"
#include "tests/cli/sample_texts.h"
#include "tests/support/random_texts.h"
#include "tests/support/reference_rules.h"
#include "tests/support/seeded_numbers.h"
#include "tests/support/temp_folder.h"
#include "tests/support/without_root_file_rights.h"

namespace {

using testing_support::TempFolder;

struct Outcome {
  std::string out;
  std::string err;
  int status = 0;
};

Outcome RunCli(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  Outcome outcome;
  outcome.status = cli::Run(args, out, err, {});
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

std::string Repeat(const std::string& text, std::size_t times) {
  std::string repeated;
  for (std::size_t i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// 80 two-byte units: the pair given, then Latin letters, so that the one
// pair is under a tenth of the units and the detection says "ASCII".
std::string MostlyLatin(const std::string& pair) { return pair + Repeat("ab", 79); }

TEST(Detect, PrintsWhatTheConversionDoesWithTheStatusItEndsWith) {
  struct {
    const char* name;
    std::string bytes;
    std::string result;  // after the name and a tab
    int status;
  } const cases[] = {
      {"Windows-1251", testing_support::Win1251Text, "Win1251", 0},
      {"UTF-8", testing_support::Utf8Text, "UTF-8", 0},
      {"KOI8-R", testing_support::Koi8Text, "Формат KOI-8 программой не поддерживается", 1},
      {"mostly Latin, Windows-1251 words", MostlyLatin("\xC0\xC1"), "ASCII (Win1251)", 0},
      {"mostly Latin, KOI8-R words", MostlyLatin("\xC0\xDA"), "ASCII (Формат KOI-8 программой не поддерживается)", 1},
      {"mostly Latin, CP866 words", MostlyLatin("\x80\x80"), "ASCII", 0},
      // «Вынести мусор» and «купи сыр»: Windows-1251 and KOI8-R count as
      // many pairs in both; the capital tells the first.
      {"short Windows-1251 note", "\xC2\xFB\xED\xE5\xF1\xF2\xE8 \xEC\xF3\xF1\xEE\xF0", "Win1251", 0},
      {"short note in small letters", "\xEA\xF3\xEF\xE8 \xF1\xFB\xF0",
       "Русского текста слишком мало, чтобы отличить KOI-8 от Windows-1251", 1},
      {"plain Latin", "abcdefgh", "ASCII", 0},
      {"broken UTF-8 mark", "\xEF\xBB\x41\xBF" "abcd", "Ошибка: файл начинается с неполной метки UTF-8 (EF BB без BF)", 1},
      {"UTF-16LE mark, no text", std::string("\xFF\xFE\0\0\0\0\0\0", 8), "UTF-16LE (Неизвестный формат файла!)", 1},
      {"UTF-8 mark, no text", std::string("\xEF\xBB\xBF\0" "abcd", 8), "UTF-8 (Неизвестный формат файла!)", 1},
      {"zero byte", std::string("abc\0efgh", 8), "Ошибка: невозможный символ #0", 1},
      {"too small", "abcdefg", "Ошибка: файл слишком малый!", 1},
      {"too big", std::string(512'002, 'a'), "Ошибка: файл слишком большой!", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFolder folder;
    const std::string file = folder.Write("in.txt", c.bytes);
    const Outcome detected = RunCli({"--detect", file});
    EXPECT_EQ(detected.out, file + "\t" + c.result + "\n");
    EXPECT_EQ(detected.err, "");
    EXPECT_EQ(detected.status, c.status);
    EXPECT_FALSE(std::filesystem::exists(folder.File("in_converted.txt")));
    EXPECT_EQ(RunCli({file}).status, c.status);
  }
}

// A file that cannot be opened keeps the detection's one result line, and
// the line after it says why, the line the conversion ends its message with.
// (A folder named is no such file: it gives its files.)
TEST(Detect, SaysWhyAFileCannotBeOpenedAsTheConversionDoes) {
  const TempFolder folder;
  const std::string locked = folder.Write("locked.txt", testing_support::Win1251Text);
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  ASSERT_EQ(::mkfifo(folder.File("fifo.txt").c_str(), 0600), 0);
  const testing_support::WithoutRootFileRights rights;
  struct {
    const char* name;
    std::string path;
    std::string cause;
  } const cases[] = {
      {"missing", folder.File("missing.txt"), "Файла с таким именем в папке нет."},
      {"a pipe", folder.File("fifo.txt"), "Это не обычный файл, а устройство, канал или сокет."},
      {"no permission", locked, "Нет прав на доступ к файлу или к его папке."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome detected = RunCli({"--detect", c.path});
    EXPECT_EQ(detected.out, c.path + "\tОшибка: не открыть файл!\n");
    EXPECT_EQ(detected.err, c.cause + "\n");
    EXPECT_EQ(detected.status, 1);
    const Outcome converted = RunCli({c.path});
    EXPECT_TRUE(converted.err.ends_with("\n" + c.cause + "\n")) << converted.err;
  }
  // Among several files, the line says which file it is about.
  const std::string book = folder.Write("book.txt", testing_support::Win1251Text);
  const Outcome detected = RunCli({"--detect", locked, book});
  EXPECT_EQ(detected.out, locked + "\tОшибка: не открыть файл!\n" + book + "\tWin1251\n");
  EXPECT_EQ(detected.err, locked + ": Нет прав на доступ к файлу или к его папке.\n");
  EXPECT_EQ(detected.status, 1);
}

// On every text of the whole-run generator, --detect's status is the
// conversion's, and its line names the reading the plain rules decode by, or
// their refusal. The texts are converted in one batch, whose files each end
// as they would alone: a file's status is 0 when it has its success line and
// no other.
TEST(Detect, AgreesWithTheConversionOnEveryGeneratedText) {
  testing_support::SeededNumbers numbers(20261216);
  const TempFolder folder;
  std::vector<std::string> files;
  std::vector<int> detectedStatus;
  int differing = 0;
  for (int round = 0; round < 1'000; ++round) {
    const std::string bytes = testing_support::RandomTextFile(numbers);
    const std::string file = folder.Write("t" + std::to_string(round) + ".txt", bytes);
    const std::string trace = "round " + std::to_string(round) + ", " + testing::PrintToString(bytes.substr(0, 200));

    const testing_support::ReferenceOutcome reference = testing_support::ReferenceRun(bytes);
    const std::string detected = engine::TargetToUtf8(testing_support::ReferenceDetect(bytes));
    std::string outcome;
    if (reference.output) {
      outcome = engine::TargetToUtf8(testing_support::ReferenceReading(bytes));
    } else {
      outcome = reference.reason.empty() ? "Неизвестный формат файла!" : engine::TargetToUtf8(reference.reason);
    }
    const std::string result = detected.empty() || detected == outcome ? outcome : detected + " (" + outcome + ")";
    differing += result != outcome;

    const Outcome detection = RunCli({"--detect", file});
    ASSERT_EQ(detection.out, file + "\t" + result + "\n") << trace;
    ASSERT_EQ(detection.status, reference.output ? 0 : 1) << trace;
    files.push_back(file);
    detectedStatus.push_back(detection.status);
  }
  // Files whose detection and conversion part ways were met.
  EXPECT_GT(differing, 20);

  const Outcome conversion = RunCli(files);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string success = files[i] + ": Файл успешно конвертирован в ";
    const bool converted = conversion.out.find(success) != std::string::npos &&
                           conversion.err.find(files[i] + ": ") == std::string::npos;
    EXPECT_EQ(detectedStatus[i], converted ? 0 : 1) << files[i];
  }
}

}  // namespace
