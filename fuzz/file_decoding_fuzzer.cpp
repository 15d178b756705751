// The two routines that read the input file themselves, on any file content:
// the detection always gives one of its documented results, and the UTF-16
// decoder gives text without NUL whose every line break is CR LF, with one at
// its end unless it is empty.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/code_pages.h"
#include "engine/decoders.h"
#include "engine/encoding_detection.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/reference_rules.h"

namespace {

using engine::operator""_w1251;

constexpr std::array<std::string_view, 13> DetectionResults = {
    "Ошибка: не открыть файл!"_w1251,
    "Ошибка: файл слишком малый!"_w1251,
    "Ошибка: файл слишком большой!"_w1251,
    "UTF-8",
    "",
    "UTF-16LE",
    "UTF-16BE",
    "Ошибка: невозможный символ #0"_w1251,
    "ASCII",
    "Формат KOI-8 программой не поддерживается"_w1251,
    engine::Koi8Or1251Text,
    "Win1251",
    "CP866",
};

bool BreaksAreCrLf(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz_support::ScratchFolder folder;
  static const std::string path = folder.File("input.txt");
  fuzz_support::WriteFile(path, fuzz_support::AsText(data, size));

  const std::string detected = engine::DetectEncoding(path);
  FUZZ_CHECK(std::find(DetectionResults.begin(), DetectionResults.end(), detected) != DetectionResults.end());
  FUZZ_CHECK(detected == testing_support::ReferenceDetect(fuzz_support::AsText(data, size)));

  const std::string decoded = engine::DecodeUtf16File(path);
  FUZZ_CHECK(decoded.find('\0') == std::string::npos);
  FUZZ_CHECK(decoded.empty() || decoded.ends_with("\r\n"));
  FUZZ_CHECK(BreaksAreCrLf(decoded));
  // A unit gives at most one character and its line break at most two bytes.
  FUZZ_CHECK(decoded.size() <= size + 2);
  return 0;
}
