#include "engine/code_pages.h"

#include <array>
#include <cerrno>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include "tests/support/seeded_numbers.h"

namespace {

using engine::OemToTarget;
using engine::TargetToUtf8;
using engine::WideToTarget;
using namespace std::string_literals;
using namespace engine;  // for the _w1251 literal

#ifdef _WIN32
// On Windows the system's own code pages are the independent oracle, with one
// allowance: Windows maps byte 0x98 of Windows-1251, which the published
// mapping leaves without a character, to the control U+0098 and back.
class Iconv {
 public:
  // `to` and `from` as iconv names them: "UTF-16LE", "CP1251", "CP866".
  Iconv(const char* to, const char* from) : to_(CodePage(to)), from_(CodePage(from)) {}

  // The converted bytes, or nothing when Windows has no mapping.
  std::optional<std::string> Convert(const std::string& input) const {
    std::wstring wide;
    if (from_ == 0) {
      for (std::size_t i = 0; i + 1 < input.size(); i += 2)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(input[i]) | static_cast<unsigned char>(input[i + 1]) << 8);
    } else {
      if (from_ == 1251 && input == "\x98") return std::nullopt;
      wchar_t units[8];
      const int count = ::MultiByteToWideChar(from_, MB_ERR_INVALID_CHARS, input.data(), static_cast<int>(input.size()),
                                              units, 8);
      if (count <= 0) return std::nullopt;
      wide.assign(units, static_cast<std::size_t>(count));
    }
    if (to_ == 0) {
      std::string le;
      for (wchar_t unit : wide) le += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
      return le;
    }
    if (to_ == 1251 && wide == std::wstring(1, wchar_t{0x98})) return std::nullopt;
    char bytes[16];
    BOOL usedDefault = FALSE;
    const int count = ::WideCharToMultiByte(to_, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                            bytes, sizeof bytes, nullptr, &usedDefault);
    if (count <= 0 || usedDefault) return std::nullopt;
    return std::string(bytes, static_cast<std::size_t>(count));
  }

 private:
  // 0 stands for UTF-16LE, taken and given as bytes.
  static UINT CodePage(const std::string& name) { return name == "CP1251" ? 1251 : name == "CP866" ? 866 : 0; }

  UINT to_;
  UINT from_;
};
#else
// glibc's iconv is the independent oracle for the code-page tables: it carries
// its own copy of the published mappings.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : handle_(iconv_open(to, from)) {
    if (handle_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  }
  ~Iconv() { iconv_close(handle_); }

  // The converted bytes, or nothing when iconv has no mapping.
  std::optional<std::string> Convert(std::string input) {
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char out[16];
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* outPtr = out;
    std::size_t outLeft = sizeof out;
    if (iconv(handle_, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
    return std::string(out, static_cast<std::size_t>(outPtr - out));
  }

 private:
  iconv_t handle_;
};
#endif

char16_t ToUnit(const std::string& utf16le) {
  return static_cast<char16_t>(static_cast<unsigned char>(utf16le[0]) | static_cast<unsigned char>(utf16le[1]) << 8);
}

TEST(CodePageTables, HighHalvesMatchIconv) {
  struct {
    const char* name;
    const std::array<char16_t, 128>& table;
  } const cases[] = {{"CP1251", Cp1251HighHalf}, {"CP866", Cp866HighHalf}};
  for (const auto& c : cases) {
    Iconv toWide("UTF-16LE", c.name);
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
      SCOPED_TRACE(std::string(c.name) + " byte " + std::to_string(byte));
      const auto wide = toWide.Convert(std::string(1, static_cast<char>(byte)));
      EXPECT_EQ(c.table[byte - 0x80], wide ? ToUnit(*wide) : u'\0');
    }
  }
}

TEST(WideToTarget, EveryBmpCharacterMatchesIconv) {
  Iconv toTarget("CP1251", "UTF-16LE");
  for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;
    const std::string le{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    const auto expected = toTarget.Convert(le).value_or("?");
    const std::string got = WideToTarget(std::u16string(1, static_cast<char16_t>(unit)));
    if (got != expected) ADD_FAILURE() << "U+" << std::hex << unit;
  }
}

TEST(WideToTarget, SurrogatesGiveOneQuestionMarkEach) {
  struct {
    const char* name;
    std::u16string units;
    std::string expected;
  } const cases[] = {
      {"valid pair (emoji)", u"a\xD83D\xDE00" "b", "a?b"},
      {"lone high", u"a\xD83D" "b", "a?b"},
      {"lone low", u"a\xDE00" "b", "a?b"},
      {"high at the end", u"a\xD83D", "a?"},
      {"low before high", u"\xDE00\xD83D", "??"},
      {"two pairs", u"\xD83D\xDE00\xD83D\xDE00", "??"},
      {"U+0000 stays", std::u16string(u"a\0b", 3), "a\0b"s},
      {"empty", u"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WideToTarget(c.units), c.expected);
  }
}

TEST(OemToTarget, EveryByteMatchesIconv) {
  Iconv oemToTarget("CP1251", "CP866");
  for (unsigned byte = 0; byte <= 0xFF; ++byte) {
    const std::string in(1, static_cast<char>(byte));
    const std::string expected = oemToTarget.Convert(in).value_or("?");
    EXPECT_EQ(OemToTarget(in), expected) << "byte " << byte;
  }
}

// Long texts go through the conversion sixteen bytes at a time; both runs
// cover every byte at every place of such a block, the second without the
// signs F0..FF that send a block to the table.
TEST(OemToTarget, LongTextsMatchIconvByteForByte) {
  Iconv oemToTarget("CP1251", "CP866");
  for (const unsigned span : {256u, 240u}) {
    std::string text, expected;
    for (unsigned k = 0; k < 16 * 1024 + 7; ++k) {
      const char byte = static_cast<char>((k * 37 + k / span) % span);
      text += byte;
      expected += oemToTarget.Convert(std::string(1, byte)).value_or("?");
    }
    EXPECT_EQ(OemToTarget(text), expected) << "bytes below " << span;
    std::size_t substitutes = 0;
    for (std::size_t k = 0; k < text.size(); ++k) substitutes += expected[k] == '?' && text[k] != '?';
    EXPECT_EQ(engine::OemToTargetInPlace(text), substitutes) << "bytes below " << span;
    EXPECT_EQ(text, expected) << "in place, bytes below " << span;
  }
}

// In place, as the run converts, against the byte-by-byte oracle: texts that
// open with ASCII runs of every length up to four blocks, then random bytes
// of every kind, ending anywhere within a block.
TEST(OemToTarget, InPlaceMatchesIconvAfterAsciiRunsOfEveryLength) {
  Iconv oemToTarget("CP1251", "CP866");
  std::array<std::string, 256> expectedOf;
  for (unsigned byte = 0; byte <= 0xFF; ++byte)
    expectedOf[byte] = oemToTarget.Convert(std::string(1, static_cast<char>(byte))).value_or("?");
  testing_support::SeededNumbers numbers(866);
  for (std::size_t run = 0; run <= 64; ++run) {
    for (int round = 0; round < 40; ++round) {
      std::string text(run, 'a');
      const std::size_t rest = numbers.Next(70);
      for (std::size_t k = 0; k < rest; ++k) text += static_cast<char>(numbers.Next(256));
      std::string expected;
      std::size_t substitutes = 0;
      for (const char byte : text) {
        expected += expectedOf[static_cast<unsigned char>(byte)];
        substitutes += expected.back() == '?' && byte != '?';
      }
      std::string inPlace = text;
      ASSERT_EQ(engine::OemToTargetInPlace(inPlace), substitutes) << testing::PrintToString(text);
      ASSERT_EQ(inPlace, expected) << testing::PrintToString(text);
    }
  }
}

TEST(TargetToUtf8, ConvertsLettersSignsAndTheHole) {
  EXPECT_EQ(TargetToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2"), "Привет");
  EXPECT_EQ(TargetToUtf8("\xA8\xB8\xB9 a"), "Ёё№ a");
  EXPECT_EQ(TargetToUtf8("\x98"), "\xEF\xBF\xBD");
  EXPECT_EQ(TargetToUtf8(""), "");
}

TEST(TargetLiteral, GivesWindows1251Bytes) {
  EXPECT_EQ("Привет"_w1251, "\xCF\xF0\xE8\xE2\xE5\xF2");
  EXPECT_EQ("Ёё №?"_w1251, "\xA8\xB8\x20\xB9?");
  EXPECT_EQ("ASCII"_w1251, "ASCII");
  EXPECT_EQ(""_w1251, "");
}

}  // namespace
