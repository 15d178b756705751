/*
 * Builds a fixed pseudo-random Windows-1251 text and re-encodes it as UTF-8, UTF-16LE with a byte
 * order mark, or CP866. Each re-encoding goes through UnicodeOf, which maps a 1251 byte to its
 * UTF-16 unit through engine's table. A fresh Lcg per call means equal sizes give equal text.
 */
#include "bench/sample_text.h"

#include <cstdint>

#include "engine/code_pages.h"

namespace bench {
namespace {

// A small linear congruential generator: deterministic across runs and
// platforms, which std::default_random_engine's distributions are not.
class Lcg {
 public:
  std::uint32_t Next(std::uint32_t bound) {
    // The 64-bit multiply and add wrap modulo 2^64; the high bits are taken because a power-of-two
    // modulus leaves the low bits with short periods.
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33) % bound;
  }

 private:
  std::uint64_t state_ = 2026;
};

char16_t UnicodeOf(char byte) {
  // The cast keeps bytes 0x80 and up from reading as negative where char is signed.
  const auto b = static_cast<unsigned char>(byte);
  return b < 0x80 ? b : engine::Cp1251HighHalf[b - 0x80u];
}

}  // namespace

std::string RussianText1251(std::size_t size) {
  // Frequent letters weighted in, so that the text reads as Russian to the
  // letter-pair statistic.
  static const std::string letters = "\xEE\xE5\xE0\xE8\xED\xF2\xF1\xF0\xE2\xEB\xEA\xEC\xE4\xEF\xF3\xFF\xFB\xFC\xE3\xE7\xE1\xF7\xE9\xF5\xE6\xF8\xFE\xF6\xF9\xFD\xF4\xFA";
  Lcg random;
  std::string text;
  text.reserve(size);
  std::size_t lineLength = 0;
  // Next(21) yields 0 to 20, so a line breaks after 60 to 80 counted characters.
  std::size_t nextBreak = 60 + random.Next(21);
  while (text.size() < size) {
    const std::size_t wordLength = 2 + random.Next(8);
    for (std::size_t i = 0; i < wordLength; ++i) {
      // Low indices are the frequent letters.
      const std::size_t index = std::min<std::size_t>(random.Next(16) + random.Next(17), letters.size() - 1);
      char letter = letters[index];
      // In 1251 the lowercase letters from 0xE0 sit 0x20 above their capitals.
      if (i == 0 && random.Next(10) == 0) letter = static_cast<char>(letter - 0x20);  // capital
      text += letter;
    }
    // lineLength counts letters and the separating spaces, not punctuation.
    lineLength += wordLength;
    if (random.Next(8) == 0) text += random.Next(2) ? ',' : '.';
    if (lineLength >= nextBreak) {
      text += "\r\n";
      lineLength = 0;
      nextBreak = 60 + random.Next(21);
    } else {
      text += ' ';
      ++lineLength;
    }
  }
  // Trims the overshoot of the last word, which may cut a CR LF in half.
  text.resize(size);
  return text;
}

std::string ToUtf8(const std::string& text1251, bool withMark) {
  std::string out = withMark ? "\xEF\xBB\xBF" : "";
  out += engine::TargetToUtf8(text1251);
  return out;
}

std::string ToUtf16Le(const std::string& text1251) {
  std::string out = "\xFF\xFE";
  for (const char c : text1251) {
    const char16_t unit = UnicodeOf(c);
    out += static_cast<char>(unit & 0xFF);
    // Low byte first; every 1251 character is a single UTF-16 unit.
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

std::string ToCp866(const std::string& text1251) {
  std::string out;
  out.reserve(text1251.size());
  for (const char c : text1251) {
    const char16_t unit = UnicodeOf(c);
    char oem = '?';
    if (unit < 0x80) {
      oem = static_cast<char>(unit);
    } else {
      for (unsigned i = 0; i < 128; ++i) {
        // A unit with no CP866 entry stays '?'; on a repeated entry the last index wins.
        if (engine::Cp866HighHalf[i] == unit) oem = static_cast<char>(0x80 + i);
      }
    }
    out += oem;
  }
  return out;
}

}  // namespace bench
