/*
 * Tests the engine's decoders that turn a UTF-16 file, UTF-8 text and single-byte OEM text into
 * Windows-1251 text. Table tests pass each case's bytes through a temporary file or straight in,
 * and SCOPED_TRACE names the failing case. Random tests draw inputs from fixed-seed generators, so
 * every run sees the same texts. They compare the fast decoders with a unit-by-unit reference
 * built from WideToTarget and LineList.
 */
#include "engine/decoders.h"

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/code_pages.h"
#include "engine/errors.h"
#include "engine/text_holders.h"
#include "tests/support/seeded_numbers.h"
#include "tests/support/temp_folder.h"

namespace {

using engine::DecodeOemText;
using engine::DecodeUtf16File;
using engine::DecodeUtf8Text;
using engine::EFOpenError;
using testing::StrEq;
using testing::ThrowsMessage;
using testing_support::TempFolder;
using namespace std::string_literals;

// The table pins these rules. Decoding needs an FF FE or FE FF mark, else the result is empty. It
// stops at the first U+0000, and a non-empty result ends in CR LF. A lone CR becomes CR LF. An odd
// last byte counts as a low half only in little-endian order.
TEST(DecodeUtf16File, DecodesBothByteOrders) {
  struct {
    const char* name;
    std::string bytes;
    std::string expected;
  } const cases[] = {
      {"little-endian П р", "\xFF\xFE\x1F\x04\x40\x04", "\xCF\xF0\r\n"},
      {"big-endian, last unit included", "\xFE\xFF\x04\x1F\x04\x40", "\xCF\xF0\r\n"},
      {"own CR LF ends the last line", "\xFE\xFF\x04\x1F\x04\x40\x00\x0D\x00\x0A"s, "\xCF\xF0\r\n"},
      {"lone CR becomes CR LF", "\xFF\xFE\x41\x00\x0D\x00\x42\x00"s, "A\r\nB\r\n"},
      {"ends at U+0000", "\xFF\xFE\x41\x00\x00\x00\x42\x00"s, "A\r\n"},
      {"odd little-endian byte is a low half", "\xFF\xFE\x41\x00\x42"s, "AB\r\n"},
      {"odd big-endian byte is dropped", "\xFE\xFF\x00\x41\x42"s, "A\r\n"},
      {"odd byte after U+0000 stays unread", "\xFF\xFE\x41\x00\x00\x00\x42"s, "A\r\n"},
      {"character Windows-1251 lacks", "\xFF\xFE\x2D\x4E", "?\r\n"},
      {"surrogate pair gives one ?", "\xFF\xFE\x3D\xD8\x00\xDE\x41\x00"s, "?A\r\n"},
      {"first unit U+0000", "\xFF\xFE\x00\x00\x41\x00"s, ""},
      {"mark alone, LE", "\xFF\xFE", ""},
      {"mark alone, BE", "\xFE\xFF", ""},
      {"one byte", "\xFF", ""},
      {"empty", "", ""},
      {"no mark", "\x41\x00\x42\x00"s, ""},
      {"UTF-8 mark is no UTF-16 mark", "\xEF\xBB\xBF" "abc", ""},
  };
  // One folder serves every case: Write overwrites input.txt and returns the path that goes
  // straight to the decoder.
  TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeUtf16File(folder.Write("input.txt", c.bytes)), c.expected);
  }
}

// Runs of Russian letters and ASCII are converted eight units at a time; any
// other unit among them, in either byte order and at any position, must give
// what converting the units one by one gives, and count each character that
// became '?' as such.
TEST(DecodeUtf16File, AgreesWithUnitByUnitConversionOnRandomFiles) {
  // The first ten entries are ASCII and Russian letters. The rest are neighbours of Ё and ё,
  // characters Windows-1251 lacks, surrogate halves, '?' itself, and U+0000 last.
  const char16_t pool[] = {u'a', u' ', u'\r', u'\n', u'\x7F', u'А', u'я', u'П', u'ж', u'Ё', u'ё', u'\x40F', u'\x450', u'«',
                           u'\x2014', u'\x4E2D', u'\x80', u'\xFFFF', u'\xD83D', u'\xDE00', u'?', u'\0'};
  testing_support::SeededNumbers numbers(866);
  const auto next = [&numbers](std::uint32_t bound) { return numbers.Next(bound); };
  TempFolder folder;
  for (int round = 0; round < 400; ++round) {
    const bool bigEndian = round % 2 == 1;
    // Mostly letters and ASCII, so that long runs take the eight-unit path.
    const std::uint32_t mix = round % 3 == 0 ? 10 : std::size(pool) - (round % 5 == 0 ? 0 : 1);
    // With mix 10 only the first ten pool entries are drawn. Otherwise U+0000 is left out except
    // on every fifth round; round 5, for example, draws from all 22 entries.
    std::u16string units;
    // The target size is drawn once, in the initialiser, and may be 0, giving a text that is only
    // the mark.
    for (std::size_t size = next(70); units.size() < size;) units += pool[next(mix)];
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : units) {
      const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
      bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    // Every seventh round adds a byte that leaves half a unit at the end.
    const bool oddByte = round % 7 == 0;
    if (oddByte) bytes += 'Z';

    // find gives npos when no U+0000 is present, and substr then keeps every unit.
    std::u16string expectedUnits = units.substr(0, units.find(u'\0'));
    // The stray 'Z' survives only as a little-endian low half, and only if no U+0000 ended the
    // reading first.
    if (oddByte && !bigEndian && expectedUnits.size() == units.size()) expectedUnits += u'Z';
    // The reference converts the units one at a time, then joins its lines through LineList. The
    // decoder's eight-unit runs must give exactly this.
    engine::LineList expected;
    expected.AssignText(engine::WideToTarget(expectedUnits));
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(units.size()) + " units");
    EXPECT_EQ(DecodeUtf16File(folder.Write("input.txt", bytes)), expected.JoinedText());

    // A high surrogate followed by a low one counts as one substitute and skips its partner. Any
    // other unit counts when it becomes '?' without being '?' already.
    std::size_t substitutes = 0;
    for (std::size_t i = 0; i < expectedUnits.size(); ++i) {
      const char16_t unit = expectedUnits[i];
      if (engine::IsHighSurrogate(unit) && i + 1 < expectedUnits.size() && engine::IsLowSurrogate(expectedUnits[i + 1])) {
        ++substitutes;
        ++i;
      } else if (engine::UnicodeToTarget(unit) == '?' && unit != u'?') {
        ++substitutes;
      }
    }
    std::size_t counted = 0;
    // DecodeUtf16Text works on the bytes in memory and reports its substitutes through counted,
    // which starts at zero.
    EXPECT_EQ(engine::DecodeUtf16Text(bytes, counted), expected.JoinedText());
    EXPECT_EQ(counted, substitutes);
  }
}

TEST(DecodeUtf16File, RefusesAMissingFile) {
  TempFolder folder;
  const std::string path = folder.File("missing.txt");
  // The exception's message must be exactly "Cannot open file " followed by the path as given.
  EXPECT_THAT([&] { DecodeUtf16File(path); }, ThrowsMessage<EFOpenError>(StrEq("Cannot open file " + path)));
}

// Only a mark at the very start is removed. Unlike the UTF-16 decoder, nothing is added at the
// end, so "AB" stays "AB".
TEST(DecodeUtf8Text, DecodesWellFormedText) {
  struct {
    const char* name;
    std::string text;
    std::string expected;
  } const cases[] = {
      {"Пр after the mark", "\xEF\xBB\xBF\xD0\x9F\xD1\x80\r\n", "\xCF\xF0\r\n"},
      {"numero sign", "\xEF\xBB\xBF\xE2\x84\x96\r\n", "\xB9\r\n"},
      {"mark alone", "\xEF\xBB\xBF", ""},
      {"empty", "", ""},
      {"no mark: nothing removed", "AB", "AB"},
      {"no mark, Cyrillic", "\xD0\x9F\xD1\x80", "\xCF\xF0"},
      {"mark in the middle is a character", "A\xEF\xBB\xBF" "B", "A?B"},
      {"character Windows-1251 lacks", "\xE4\xB8\xAD", "?"},
      {"U+FFFF", "A\xEF\xBF\xBF" "B", "A?B"},
      {"smallest three-byte form", "\xE0\xA0\x80", "?"},
      {"Ё ё and euro", "\xD0\x81\xD1\x91\xE2\x82\xAC", "\xA8\xB8\x88"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeUtf8Text(c.text), c.expected);
  }
}

// A broken byte used to end the decoding and drop the rest of the text.
TEST(DecodeUtf8Text, ReplacesEachIllFormedSubpartAndGoesOn) {
  // Each ill-formed subpart gives one '?'. For example, E0 81 81 gives three, since 81 cannot
  // follow E0, while E2 84 before 'A' is one cut sequence and gives one.
  struct {
    const char* name;
    std::string text;
    std::string expected;
  } const cases[] = {
      {"four-byte emoji", "\xEF\xBB\xBF" "A\xF0\x9F\x98\x80" "B\r\n", "A?B\r\n"},
      {"stray continuation bytes", "\xEF\xBB\xBF" "A\x9F\x80" "B", "A??B"},
      {"lone continuation", "\xEF\xBB\xBF" "A\x80" "B\r\n", "A?B\r\n"},
      {"overlong C0 80", "\xEF\xBB\xBF" "A\xC0\x80" "B", "A??B"},
      {"truncated before CR LF", "\xEF\xBB\xBF" "A\xD0\r\n", "A?\r\n"},
      {"overlong three-byte", "\xE0\x81\x81", "???"},
      {"encoded surrogate", "\xED\xA0\x80" "A", "???A"},
      {"three-byte cut after two", "\xE2\x84" "A", "?A"},
      {"three-byte cut at the end", "A\xE2\x84", "A?"},
      {"four-byte cut after three", "\xF0\x9F\x98" "A", "?A"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
      {"largest code point", "\xF4\x8F\xBF\xBF", "?"},
      {"F5 to FF", "\xF5\xFE\xFF", "???"},
      {"C1", "\xC1\xBF", "??"},
      {"lead at the very end", "A\xD0", "A?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeUtf8Text(c.text), c.expected);
  }
}

// Long texts go through the decoder sixteen bytes at a time; pieces picked
// in a fixed pseudo-random order put every kind of character and every
// broken sequence at every place of such a block.
TEST(DecodeUtf8Text, LongMixedTextDecodesPieceByPiece) {
  struct Piece {
    std::string utf8;
    std::string target;
  };
  // Each cut sequence is followed by a space, so the next piece cannot be taken as its missing
  // continuation.
  const Piece pieces[] = {
      {"a", "a"},
      {" ", " "},
      {"\r\n", "\r\n"},
      {"\xD0\x96", "\xC6"},           // Ж
      {"\xD1\x8F", "\xFF"},           // я
      {"\xD0\x81", "\xA8"},           // Ё
      {"\xC2\xAB", "\xAB"},           // «
      {"\xC3\xA9", "?"},              // é
      {"\xE2\x80\x94", "\x97"},       // em dash
      {"\xE2\x82\xAC", "\x88"},       // euro sign
      {"\xF0\x9F\x98\x80", "?"},      // emoji
      {"\x80", "?"},                   // stray continuation
      {"\xD0 ", "? "},                 // cut two-byte sequence
      {"\xE2\x84 ", "? "},             // cut three-byte sequence
      {"\xC0\xAF", "??"},              // overlong
  };
  // A linear congruential step with a fixed seed picks each of the 20,000 pieces from the state's
  // upper bits. The text is therefore the same on every run.
  std::uint32_t state = 12345;
  std::string text, expected;
  for (int k = 0; k < 20'000; ++k) {
    state = state * 1103515245u + 12345u;
    const Piece& piece = pieces[(state >> 16) % std::size(pieces)];
    text += piece.utf8;
    expected += piece.target;
  }
  EXPECT_EQ(DecodeUtf8Text(text), expected);
}

// Each byte maps on its own: ASCII stays, letters and Ё ё № change, and bytes with no Windows-1251
// counterpart become '?'.
TEST(DecodeOemText, ConvertsByteForByte) {
  struct {
    const char* name;
    std::string text;
    std::string expected;
  } const cases[] = {
      {"Привет and CR LF", "\x8F\xE0\xA8\xA2\xA5\xE2\r\n", "\xCF\xF0\xE8\xE2\xE5\xF2\r\n"},
      {"Ё ё №", "\xF0\xF1\xFC", "\xA8\xB8\xB9"},
      {"box drawing", "\xC4", "?"},
      {"empty", "", ""},
      {"ASCII unchanged", "abc\tdef", "abc\tdef"},
      {"signs without a counterpart", "\xF9\xFB\xFE", "???"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeOemText(c.text), c.expected);
  }
}

}  // namespace
