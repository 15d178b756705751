// Whole runs on real files against the rules written out the plain way
// (tests/support/reference_rules.h): seeded random texts in every encoding,
// with ASCII before the first Russian word, every kind of line break,
// characters that Windows-1251 lacks, sequences cut or damaged, and mostly
// Latin texts with a few Russian words, each converted by ConvertFile and by
// the reference, byte for byte, with the same message: the refusal's reason
// and the count of characters that became '?'.
#include "engine/conversion_run.h"

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/code_pages.h"
#include "tests/support/random_texts.h"
#include "tests/support/recording_view.h"
#include "tests/support/reference_rules.h"
#include "tests/support/seeded_numbers.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::ReadBytes;
using testing_support::ReferenceDetect;
using testing_support::ReferenceReading;
using testing_support::ReferenceRun;
using testing_support::SeededNumbers;
using testing_support::TempFolder;

TEST(WholeRun, ConvertsAsThePlainRulesDo) {
  SeededNumbers numbers(20261216);
  TempFolder folder;
  std::set<std::string> detected;
  std::set<std::string> asciiReadings;
  int withSubstitutes = 0;
  int converted = 0;
  for (int round = 0; round < 2'000; ++round) {
    const std::string bytes = testing_support::RandomTextFile(numbers);
    const std::string input = folder.Write("book" + std::to_string(round) + ".txt", bytes);
    const testing_support::ReferenceOutcome expected = ReferenceRun(bytes);
    const std::string verdict = ReferenceDetect(bytes);
    detected.insert(engine::TargetToUtf8(verdict));
    if (verdict == "ASCII") asciiReadings.insert(engine::TargetToUtf8(ReferenceReading(bytes)));

    testing_support::RecordingView view;
    view.logProcessEvents = false;
    engine::TextBuffer buffer;
    engine::ConvertFile(input, buffer, view);
    const std::string output = engine::OutputPathFor(input);
    const std::string trace = "round " + std::to_string(round) + ", " + testing::PrintToString(bytes.substr(0, 200));
    ASSERT_GE(view.log.size(), 3u) << trace;
    if (expected.output) {
      std::string message = "ShowInfo Файл успешно конвертирован в " + output;
      if (expected.substitutes > 0) {
        message += "\nСимволов без соответствия в Windows-1251: " + std::to_string(expected.substitutes) +
                   " (заменены на «?»).";
        ++withSubstitutes;
      }
      ASSERT_EQ(view.log.end()[-2], message) << trace;
      ASSERT_EQ(ReadBytes(output), *expected.output) << trace;
      ++converted;
    } else {
      const std::string reason = expected.reason.empty() ? "" : "\n" + engine::TargetToUtf8(expected.reason);
      ASSERT_EQ(view.log.end()[-2], "ShowError Неизвестный формат файла!" + reason) << trace;
    }
  }
  // "ASCII" files of each reading were met, and texts with substitutes.
  for (const char* reading : {"ASCII", "Win1251", "Формат KOI-8 программой не поддерживается"}) {
    EXPECT_TRUE(asciiReadings.count(reading) == 1) << reading;
  }
  EXPECT_GT(withSubstitutes, 100);
  // Every kind of file was met, and most were converted.
  for (const char* verdict : {"UTF-8", "UTF-16LE", "UTF-16BE", "Win1251", "CP866", "ASCII",
                              "Формат KOI-8 программой не поддерживается", "Ошибка: невозможный символ #0",
                              "Ошибка: файл слишком малый!"}) {
    EXPECT_TRUE(detected.count(verdict) == 1) << verdict;
  }
  EXPECT_GT(converted, 1'000);
}

}  // namespace
