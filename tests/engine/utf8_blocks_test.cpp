// The UTF-8 decoder's block paths held to one another and to a reference
// decoder: the SSSE3 path converts whole blocks of Russian text, and every
// other byte sequence must come out as the plain path gives it.
#include "engine/decoders.h"
#include "engine/utf8_blocks.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/code_pages.h"
#include "tests/support/reference_rules.h"

namespace {

using engine::TargetToUtf8;
using engine::UnicodeToTarget;
using engine::utf8_internal::BlockPath;
using engine::utf8_internal::DecodeUtf8Via;
using engine::utf8_internal::FastestBlockPath;
using namespace std::string_literals;

// Plain always; SSSE3 where this CPU has it, and a note where it does not,
// so that a run on such a CPU does not pass for a test of that path.
const std::vector<BlockPath>& PathsToTry() {
  static const std::vector<BlockPath> paths = [] {
    if (FastestBlockPath() == BlockPath::Ssse3) return std::vector{BlockPath::Plain, BlockPath::Ssse3};
    std::printf("No SSSE3 on this CPU: the plain path alone is tried.\n");
    return std::vector{BlockPath::Plain};
  }();
  return paths;
}

const char* NameOf(BlockPath path) { return path == BlockPath::Ssse3 ? "SSSE3 path" : "plain path"; }

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

using testing_support::ReferenceUtf8Decode;
using testing_support::ReferenceUtf8Substitutes;

// Texts in UTF-8, results shown in UTF-8 too for reading; "a" * 15 puts the
// next byte last in the first block.
TEST(Utf8BlockPaths, DecodeAroundBlockEdges) {
  const std::string a15 = Repeat("a", 15);
  const std::string a31 = Repeat("a", 31);
  const std::string yo8 = "Приветик";  // sixteen bytes, a block of its own
  struct {
    const char* name;
    std::string text;
    std::string expected;
  } const cases[] = {
      {"lead last in the first block", a15 + "Привет, мир! Привет, мир!", a15 + "Привет, мир! Привет, мир!"},
      {"lead last in the second block", a31 + "Привет, мир! Привет!", a31 + "Привет, мир! Привет!"},
      {"D1 lead last in a block", "ЖЖЖЖЖЖЖa" "яЖЖЖЖЖЖЖЖЖЖ", "ЖЖЖЖЖЖЖaяЖЖЖЖЖЖЖЖЖЖ"},
      {"Ё split by a block's end", a15 + "Ёлки зелёные, ёжики", a15 + "Ёлки зелёные, ёжики"},
      {"ё split by a block's end", a15 + "ёлки зелёные, ёжики", a15 + "ёлки зелёные, ёжики"},
      {"Ё and ё within blocks", "Ещё ёлка, Ёжик и Ёлка ещё, ёлочка ЁЁёё", "Ещё ёлка, Ёжик и Ёлка ещё, ёлочка ЁЁёё"},
      {"the whole alphabet", "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя",
       "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя"},
      {"Ukrainian letters led by D0 and D1", "Їжак і єнот їдять ягоди Її Єє Іі", "Їжак і єнот їдять ягоди Її Єє Іі"},
      {"Ukrainian Ґ ґ, led by D2", "Ґанок і ґудзик на ґанку, Ґґ", "Ґанок і ґудзик на ґанку, Ґґ"},
      {"Serbian and Belarusian letters", "Ђорђе и Љубица, Џон, Ћир, Ўўјљњћџђ", "Ђорђе и Љубица, Џон, Ћир, Ўўјљњћџђ"},
      {"D0 and D1 letters Windows-1251 lacks", "Ѐ ѐ Ѝ ѝ Ѡ ѿ среди русских слов", "? ? ? ? ? ? среди русских слов"},
      {"guillemets within a block", "Он сказал: «Привет», и ушёл домой.", "Он сказал: «Привет», и ушёл домой."},
      {"é, a two-byte letter Windows-1251 lacks", "Привет, café и résumé, мир", "Привет, caf? и r?sum?, мир"},
      {"em dash within a block", "Москва — столица России, Киев — Украины", "Москва — столица России, Киев — Украины"},
      {"em dash across a block's end", Repeat("a", 14) + "—привет мир и дом", Repeat("a", 14) + "—привет мир и дом"},
      {"three-byte character after byte 15", a15 + "№ привет привет", a15 + "№ привет привет"},
      {"lead last in a block, ASCII after it", a15 + "\xD0" "bcdefghijklmnopqrst", a15 + "?bcdefghijklmnopqrst"},
      {"lead last in a block, a lead after it", a15 + "\xD0" "Привет, мир, привет", a15 + "?Привет, мир, привет"},
      {"lead last in a block, « after it", a15 + "\xD0" "«Привет», мир", a15 + "?«Привет», мир"},
      {"lead last in the text", a15 + "\xD0", a15 + "?"},
      {"lead last in the text, second block", a31 + "\xD1", a31 + "?"},
      {"stray continuation after a fast block", yo8 + "\x80" "Привет, мир", yo8 + "?Привет, мир"},
      {"cut character after a fast block", yo8 + "\xD1" " мир и дом", yo8 + "? мир и дом"},
      {"continuation first in a block", Repeat("a", 16) + "\x9F" + Repeat("b", 16), Repeat("a", 16) + "?" + Repeat("b", 16)},
      {"leads and continuations out of step", "\x9F" + Repeat("\xD0\x9F", 10) + "\xD0", "?" + Repeat("П", 10) + "?"},
      {"two leads in a row", "Пр\xD0\xD1" "Пр\xD1\xD0" "Привет мир", "Пр??Пр??Привет мир"},
      {"overlong pair within a block", "При\xC0\xAF" "вет, мир, привет", "При??вет, мир, привет"},
      {"encoded surrogate within a block", "Привет\xED\xA0\x80" "мир, как дела", "Привет???мир, как дела"},
      {"four-byte character within a block", "Привет 😀 мир и всё", "Привет ? мир и всё"},
      {"C1 control, NUL and DEL", "Пр\xC2\x85" "ив\x7F" "ет\0мир, мир"s, "Пр?ив\x7F" "ет\0мир, мир"s},
      {"mark, then Russian text", "\xEF\xBB\xBF" "Привет, мир! Как дела?", "Привет, мир! Как дела?"},
      {"empty", "", ""},
      {"one letter", "Ё", "Ё"},
      {"shorter than a block", "Привет", "Привет"},
      {"exactly a block", yo8, yo8},
      {"a block and a byte", yo8 + "!", yo8 + "!"},
  };
  for (const BlockPath path : PathsToTry()) {
    SCOPED_TRACE(NameOf(path));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(TargetToUtf8(DecodeUtf8Via(c.text, path)), c.expected);
    }
  }
}

// Each two-byte character at each place of the first two blocks, between
// ASCII and between Cyrillic letters, so that its lead is last in a block
// somewhere and so is the lead before it.
TEST(Utf8BlockPaths, DecodeEveryTwoByteCharacterAnywhereInABlock) {
  const std::string after = Repeat("я", 16);
  const std::string afterTarget(16, '\xFF');
  for (const BlockPath path : PathsToTry()) {
    SCOPED_TRACE(NameOf(path));
    for (char32_t c = 0x80; c < 0x800; ++c) {
      for (std::size_t place = 0; place < 18; ++place) {
        const std::string ascii(place, 'a');
        const std::string cyrillic = Repeat("ё", place / 2) + std::string(place % 2, 'a');
        const std::string cyrillicTarget = std::string(place / 2, '\xB8') + std::string(place % 2, 'a');
        const std::string expectedAscii = ascii + UnicodeToTarget(c) + afterTarget;
        const std::string expectedCyrillic = cyrillicTarget + UnicodeToTarget(c) + afterTarget;
        // One failure a character is enough to read.
        ASSERT_EQ(DecodeUtf8Via(ascii + Utf8Of(c) + after, path), expectedAscii) << "U+" << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(DecodeUtf8Via(cyrillic + Utf8Of(c) + after, path), expectedCyrillic) << "U+" << std::hex << static_cast<unsigned>(c);
      }
    }
  }
}

// Random texts, mostly Russian so that the SSSE3 path runs, with other
// characters and broken sequences of every kind at random places.
std::string RandomText(std::mt19937& random) {
  static const std::vector<std::string> pieces = {
      "a", " ", "\r\n", "Z", ".", "\t",
      "\xD0\x96", "\xD1\x8F", "\xD0\x9F", "\xD1\x80", "\xD0\xBE", "\xD0\xB0",  // Ж я П р о а
      "\xD0\x81", "\xD1\x91",                                                  // Ё ё
      "\xC2\xAB", "\xC2\xBB", "\xD2\x91", "\xC3\xA9",                          // « » ґ é
      "\xE2\x80\x94", "\xE2\x84\x96", "\xEF\xBB\xBF",                          // — № mark
      "\xF0\x9F\x98\x80", "\xED\xA0\x80", "\xE0\x80\x80", "\xF4\x90\x80\x80",  // emoji, surrogate, overlongs
      "\xC0\xAF", "\xE2\x84", "\xF0\x9F\x98",                                  // overlong, cut sequences
  };
  const std::size_t length = random() % 300;
  // Some texts nearly all SSSE3 blocks, some hardly any.
  const std::size_t oddOneIn = std::array<std::size_t, 3>{4, 30, 200}[random() % 3];
  std::string text;
  while (text.size() < length) {
    if (random() % oddOneIn == 0) {
      if (random() % 3 == 0) {
        text += static_cast<char>(random() % 256);  // any byte: leads, continuations
      } else {
        text += pieces[random() % pieces.size()];
      }
    } else if (random() % 4 == 0) {
      text += pieces[random() % 6];  // ASCII
    } else if (random() % 16 == 0) {
      // Any character led by D0 or D1, those Windows-1251 lacks too.
      text += static_cast<char>(0xD0 + random() % 2);
      text += static_cast<char>(0x80 + random() % 64);
    } else {
      text += pieces[6 + random() % 8];  // the letters, Ё ё among them
    }
  }
  return text;
}

// The count of substitutes too: each path counts where it writes them.
TEST(Utf8BlockPaths, RandomTextsDecodeAsTheReferenceDoes) {
  std::mt19937 random(20261215);
  for (int k = 0; k < 20'000; ++k) {
    const std::string text = RandomText(random);
    const std::string expected = ReferenceUtf8Decode(text);
    const std::size_t substitutes = ReferenceUtf8Substitutes(text);
    const std::string unmarked = text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
    for (const BlockPath path : PathsToTry()) {
      // The first difference only: the rest would repeat it.
      ASSERT_EQ(DecodeUtf8Via(text, path), expected) << NameOf(path) << ", text " << testing::PrintToString(text);
      std::string out(unmarked.size(), '\0');
      const auto decoded = engine::utf8_internal::DecodeUtf8Into(reinterpret_cast<const unsigned char*>(unmarked.data()),
                                                                 unmarked.size(), out.data(), path);
      ASSERT_EQ(decoded.substitutes, substitutes) << NameOf(path) << ", text " << testing::PrintToString(text);
    }
    // Where the text lies: each write must land on bytes already read.
    std::string inPlace = text;
    ASSERT_EQ(engine::DecodeUtf8InPlace(inPlace), substitutes) << "in place, text " << testing::PrintToString(text);
    ASSERT_EQ(inPlace, expected) << "in place, text " << testing::PrintToString(text);
  }
}

}  // namespace

// Decoding where the text lies, as the run does, against decoding into a
// buffer of its own. A text that opens with ASCII has written nothing short
// yet, so every store of a block lands right on bytes still to be read:
// runs of every length up to four blocks, then each letter of the alphabet,
// a word, and each kind of end.
TEST(Utf8BlockPaths, InPlaceDecodingMatchesDecodingIntoAFreshBuffer) {
  std::vector<std::string> letters;
  for (char32_t c = 0x410; c <= 0x44F; ++c) letters.push_back(Utf8Of(c));
  letters.push_back("Ё");
  letters.push_back("ё");
  const std::string tails[] = {"", "№ и всё", "\r\n", "\n", "abc", Repeat("a", 40), Repeat("я", 20), "\xD0"};
  for (const BlockPath path : PathsToTry()) {
    SCOPED_TRACE(NameOf(path));
    for (std::size_t run = 0; run <= 64; ++run) {
      for (const std::string& letter : letters) {
        for (const std::string& tail : tails) {
          const std::string text = std::string(run, 'a') + letter + "руппа" + tail;
          const std::string expected = ReferenceUtf8Decode(text);
          ASSERT_EQ(DecodeUtf8Via(text, path), expected) << testing::PrintToString(text);
          std::string inPlace = text;
          const auto decoded = engine::utf8_internal::DecodeUtf8Into(
              reinterpret_cast<const unsigned char*>(inPlace.data()), inPlace.size(), inPlace.data(), path);
          inPlace.resize(decoded.written);
          ASSERT_EQ(inPlace, expected) << "in place, " << testing::PrintToString(text);
          ASSERT_EQ(decoded.substitutes, ReferenceUtf8Substitutes(text)) << testing::PrintToString(text);
        }
      }
    }
  }
}
