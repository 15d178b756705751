// Seeded random input files of every kind the program meets, for the tests
// that hold whole runs to the plain rules (tests/support/reference_rules.h).
#pragma once

#include <string>

#include "tests/support/seeded_numbers.h"

namespace testing_support {

// A file's bytes: Russian prose with ASCII before the first Russian word,
// every kind of line break and characters that Windows-1251 lacks, or a
// mostly Latin text with a few Russian words now and then; in UTF-8 with or
// without a mark, UTF-16 of either order, Windows-1251, CP866, KOI8-R, or
// random bytes; sometimes cut short anywhere (mid-character included) or
// with a stray byte put in. Mostly a few hundred bytes, one in twenty up to
// 42,000.
std::string RandomTextFile(SeededNumbers& numbers);

}  // namespace testing_support
