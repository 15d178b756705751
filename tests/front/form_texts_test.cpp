/*
 * Checks two text helpers of the form. WithFinalPeriod adds a period only after a last character
 * whose code sorts above the period's own. GaugePercent turns a gauge's position in its range into
 * a whole percent, and GaugeText writes that percent as its label.
 */
#include "front/form_texts.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using front::GaugePercent;
using front::GaugeText;
using front::WithFinalPeriod;

// The last byte is compared with '.'. Space, '!' and ',' sort below it and are kept as they are,
// and '.' itself is kept. '/' sorts just above it and gets a period, as do letters, digits and the
// high Cyrillic bytes. An empty text stays empty, with no period added.
TEST(WithFinalPeriod, AddsAPeriodAfterCharactersAboveIt) {
  struct {
    const char* name;
    std::string message;
    std::string shown;
  } const cases[] = {
      {"letter", "Cannot open file a", "Cannot open file a."},
      {"digit", "error 5", "error 5."},
      {"Cyrillic letter", "\xEE\xF8\xE8\xE1\xEA\xE0", "\xEE\xF8\xE8\xE1\xEA\xE0."},
      {"exclamation mark", "Stop!", "Stop!"},
      {"period", "Done.", "Done."},
      {"comma, below the period", "a,", "a,"},
      {"final space", "a ", "a "},
      {"slash, just above", "a/", "a/."},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WithFinalPeriod(c.message), c.shown);
  }
}

// The cases fit (progress - min) * 100 / (max - min), truncated. For 0..3 at 2 that is 200 / 3 =
// 66. For 50..150 at 75 it is 25. An empty range gives 0 instead of dividing by zero. The whole
// int range at 0 gives 50, so the width of the range must not overflow int.
TEST(GaugePercent, TruncatesTowardZeroWithinTheRange) {
  struct {
    const char* name;
    int minValue, maxValue, progress, percent;
  } const cases[] = {
      {"start", 0, 100, 0, 0},         {"end", 0, 100, 100, 100},
      {"middle", 0, 100, 42, 42},      {"truncated", 0, 3, 2, 66},
      {"offset range", 50, 150, 75, 25}, {"empty range", 5, 5, 5, 0},
      {"whole int range", -2147483647 - 1, 2147483647, 0, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GaugePercent(c.minValue, c.maxValue, c.progress), c.percent);
  }
  EXPECT_EQ(GaugeText(0), "0%");
  EXPECT_EQ(GaugeText(100), "100%");
}

}  // namespace
