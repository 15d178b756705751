#include "engine/encoding_detection.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string_view>

#include "engine/code_pages.h"
#include "engine/errors.h"
#include "engine/host_files.h"
#include "engine/utf8_blocks.h"

namespace engine {
namespace {

constexpr std::uint64_t MinUnits = 4;
constexpr std::uint64_t MaxUnits = 256'000;

constexpr std::string_view TooSmall = "Ошибка: файл слишком малый!"_w1251;
constexpr std::string_view ZeroByte = "Ошибка: невозможный символ #0"_w1251;
constexpr std::string_view Koi8Refused = "Формат KOI-8 программой не поддерживается"_w1251;

// What a unit of two bytes of 0x80 or above contributes, so that the statistic
// costs a single look-up a unit in a table that stays in the first-level
// cache: bit 0 counts for CP866, bit 1 for Windows-1251, bit 2 for KOI8-R.
enum UnitBits : std::uint8_t { Counts866 = 1, Counts1251 = 2, CountsKoi8 = 4 };

// Takes the two bytes less 0x80, as the letter-index tables are indexed.
bool IsAdmissiblePair(const std::array<std::uint8_t, 128>& letterIndex, unsigned first, unsigned second) {
  const unsigned x = letterIndex[first];
  const unsigned y = letterIndex[second];
  return x != 0 && y != 0 && LetterPairTable[(x - 1) * 32 + (y - 1)] == 1;
}

// Indexed by a unit's two bytes as one little-endian number, first byte low,
// so that a unit costs one look-up and nothing else; units that are not both
// 0x80 or above get 0. Russian text touches a few kilobytes of it.
std::array<std::uint8_t, 65536> MakeUnitTable() {
  std::array<std::uint8_t, 65536> table{};
  for (unsigned first = 0x80; first < 0x100; ++first) {
    for (unsigned second = 0x80; second < 0x100; ++second) {
      unsigned bits = 0;
      if (IsAdmissiblePair(LetterIndex866, first - 0x80, second - 0x80)) bits |= Counts866;
      if (IsAdmissiblePair(LetterIndex1251, first - 0x80, second - 0x80)) bits |= Counts1251;
      if (IsAdmissiblePair(LetterIndexKoi8, first - 0x80, second - 0x80)) bits |= CountsKoi8;
      table[second << 8 | first] = static_cast<std::uint8_t>(bits);
    }
  }
  return table;
}

struct Scores {
  std::int32_t cp866 = 0;
  std::int32_t cp1251 = 0;
  std::int32_t koi8 = 0;
};

// The unit's first byte low: one 16-bit load where that is the machine's order.
std::uint16_t UnitAt(const unsigned char* bytes, std::size_t unit) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint16_t value;
    std::memcpy(&value, bytes + 2 * unit, sizeof value);
    return value;
  } else {
    return static_cast<std::uint16_t>(bytes[2 * unit] | bytes[2 * unit + 1] << 8);
  }
}

// The scores of the units.
Scores ScoreUnits(const unsigned char* bytes, std::size_t unitCount) {
  static const auto table = MakeUnitTable();
  // Three 21-bit counters in one word: no score can pass 256,000 < 2^21.
  constexpr std::uint64_t Increment[8] = {
      0, 1, 1ull << 21, 1 | 1ull << 21, 1ull << 42, 1 | 1ull << 42, 1ull << 21 | 1ull << 42, 1 | 1ull << 21 | 1ull << 42};
  std::uint64_t packed = 0;
  for (std::size_t unit = 0; unit < unitCount; ++unit) {
    packed += Increment[table[UnitAt(bytes, unit)]];
  }
  constexpr std::uint64_t Mask = (1u << 21) - 1;
  return {static_cast<std::int32_t>(packed & Mask), static_cast<std::int32_t>((packed >> 21) & Mask),
          static_cast<std::int32_t>(packed >> 42)};
}

// The Unicode standard's table of well-formed UTF-8 as a state machine whose
// states are bit offsets (a multiple of 6) into a 64-bit row per byte value:
// the next state is (Utf8Rows[byte] >> state) & 63, a shift and a mask a byte
// with no branch.
enum Utf8State : unsigned {
  Accept = 0,
  Reject = 6,
  Need1 = 12,      // one continuation byte 80..BF to go
  Need2 = 18,      // two to go
  AfterE0 = 24,    // then A0..BF: no overlong three-byte forms
  AfterED = 30,    // then 80..9F: no surrogates
  AfterF0 = 36,    // then 90..BF: no overlong four-byte forms
  Need3 = 42,      // three to go
  AfterF4 = 48,    // then 80..8F: nothing beyond U+10FFFF
};

constexpr unsigned NextUtf8State(unsigned state, unsigned byte) {
  const bool continuation = byte >= 0x80 && byte <= 0xBF;
  switch (state) {
    case Accept:
      if (byte < 0x80) return Accept;
      if (byte >= 0xC2 && byte <= 0xDF) return Need1;
      if (byte == 0xE0) return AfterE0;
      if (byte == 0xED) return AfterED;
      if (byte >= 0xE1 && byte <= 0xEF) return Need2;
      if (byte == 0xF0) return AfterF0;
      if (byte >= 0xF1 && byte <= 0xF3) return Need3;
      if (byte == 0xF4) return AfterF4;
      return Reject;
    case Need1: return continuation ? Accept : Reject;
    case Need2: return continuation ? Need1 : Reject;
    case AfterE0: return byte >= 0xA0 && byte <= 0xBF ? Need1 : Reject;
    case AfterED: return byte >= 0x80 && byte <= 0x9F ? Need1 : Reject;
    case AfterF0: return byte >= 0x90 && byte <= 0xBF ? Need2 : Reject;
    case Need3: return continuation ? Need2 : Reject;
    case AfterF4: return byte >= 0x80 && byte <= 0x8F ? Need2 : Reject;
    default: return Reject;
  }
}

constexpr std::array<std::uint64_t, 256> MakeUtf8Rows() {
  std::array<std::uint64_t, 256> rows{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    for (unsigned state = Accept; state <= AfterF4; state += 6)
      rows[byte] |= std::uint64_t{NextUtf8State(state, byte)} << state;
  }
  return rows;
}

constexpr std::array<std::uint64_t, 256> Utf8Rows = MakeUtf8Rows();

constexpr unsigned StepUtf8(unsigned state, unsigned char byte) {
  return static_cast<unsigned>(Utf8Rows[byte] >> state) & 63;
}

// Whether bytes without a mark read as UTF-8: decoded by the standard's rule,
// they hold a well-formed character of more than one byte, and no more than
// one ill-formed maximal subpart per ten of them. A sequence cut short by
// the end of the text is no fault of the text's, only of where it was cut.
// Russian text in a single-byte code page makes a subpart of nearly every
// letter and hardly ever a character, so its answer is known long before
// its end.
bool ReadsAsUtf8(const unsigned char* bytes, std::size_t size) {
  std::uint64_t wellFormed = 0;  // characters of two or more bytes
  std::uint64_t illFormed = 0;
  unsigned state = Accept;
  std::size_t i = 0;
  while (i < size) {
    // Between characters, runs of ASCII and two-byte characters are taken
    // sixteen bytes at a time.
    if (state == Accept) i = utf8_internal::SkipShortCharacters(bytes, i, size, wellFormed);
    for (const std::size_t stop = std::min(size, i + 64); i < stop; ++i) {
      unsigned next = StepUtf8(state, bytes[i]);
      if (next == Reject) {
        ++illFormed;
        // A subpart that a byte breaks off ends before it; the byte starts
        // afresh, and may be a subpart of its own.
        if (state != Accept) next = StepUtf8(Accept, bytes[i]);
        if (next == Reject) {
          if (state != Accept) ++illFormed;
          next = Accept;
        }
      } else if (next == Accept && state != Accept) {
        ++wellFormed;
      }
      state = next;
    }
    // Even were every byte left a two-byte character, the ratio would fail.
    if (10 * illFormed > wellFormed + (size - i) / 2 + 1) return false;
  }
  return wellFormed > 0 && 10 * illFormed <= wellFormed;
}

// Letter case under one reading: Windows-1251 has its capitals at C0..DF
// and Ё at A8, KOI8-R its small letters there and ё at A3.
enum class LetterCase { None, Capital, Small };

LetterCase CaseIn1251(unsigned char byte) {
  if ((byte >= 0xC0 && byte <= 0xDF) || byte == 0xA8) return LetterCase::Capital;
  if (byte >= 0xE0 || byte == 0xB8) return LetterCase::Small;
  return LetterCase::None;
}

LetterCase CaseInKoi8(unsigned char byte) {
  if (byte >= 0xE0 || byte == 0xB3) return LetterCase::Capital;
  if ((byte >= 0xC0 && byte <= 0xDF) || byte == 0xA3) return LetterCase::Small;
  return LetterCase::None;
}

// Whether some word of the text is a capital followed by small letters
// under this reading, as names and the first words of sentences and titles
// are.
bool HasCapitalisedWord(std::string_view text, LetterCase (*caseOf)(unsigned char)) {
  std::size_t letters = 0;  // of the word in hand
  bool capitalised = false;  // so far
  for (const char c : text) {
    const LetterCase letterCase = caseOf(static_cast<unsigned char>(c));
    if (letterCase == LetterCase::None) {
      if (capitalised && letters >= 2) return true;
      letters = 0;
      continue;
    }
    capitalised = letters == 0 ? letterCase == LetterCase::Capital : capitalised && letterCase == LetterCase::Small;
    ++letters;
  }
  return capitalised && letters >= 2;
}

// The reading with most admissible pairs; KOI8-R wins ties, then
// Windows-1251. But the pair table knows no letter case, and in a short text
// Windows-1251 and KOI8-R often count the same pairs, for the two code pages
// hold the same letters in the same two halves, capitals and small letters
// swapped. The case then tells them apart where the text shows it: a word
// that is a capital and small letters under one reading and none such under
// the other. Where it does not (a text in one case alone), an all-capital
// KOI-8 text and an all-small Windows-1251 one are the same bytes, and
// refusing, with that said, is better than garbling.
std::string LeadingReading(const Scores& scores, std::string_view text) {
  const std::int32_t best = std::max({scores.cp866, scores.cp1251, scores.koi8});
  if (best == scores.koi8 && best == scores.cp1251) {
    const bool capitalised1251 = HasCapitalisedWord(text, CaseIn1251);
    if (capitalised1251 == HasCapitalisedWord(text, CaseInKoi8)) return std::string(Koi8Or1251Text);
    return capitalised1251 ? "Win1251" : std::string(Koi8Refused);
  }
  if (best == scores.koi8) return std::string(Koi8Refused);
  if (best == scores.cp1251) return "Win1251";
  return "CP866";
}

std::string Verdict(const Scores& scores, std::uint64_t units, std::string_view text) {
  const std::int32_t best = std::max({scores.cp866, scores.cp1251, scores.koi8});
  const auto threshold = static_cast<std::int32_t>(units / 10);
  if (best < threshold || best == 0) return "ASCII";
  return LeadingReading(scores, text);
}

// DetectEncodingOf, or with `readAscii` ConversionReadingOf: both come from
// the same one pass over the units.
std::string Classify(std::string_view text, bool readAscii) {
  const std::uint64_t size = text.size();
  const std::uint64_t units = size / 2;
  if (units < MinUnits) return std::string(TooSmall);
  if (units > MaxUnits) return std::string(TooBigText);

  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  if (bytes[0] == 0xEF && bytes[1] == 0xBB) return bytes[2] == 0xBF ? "UTF-8" : "";
  if (bytes[0] == 0xFF && bytes[1] == 0xFE) return "UTF-16LE";
  if (bytes[0] == 0xFE && bytes[1] == 0xFF) return "UTF-16BE";

  // The first zero byte in a unit decides the result, whatever the rest; an
  // odd last byte belongs to no unit, but it is still part of the text.
  if (std::memchr(bytes, 0, 2 * units) != nullptr) return std::string(ZeroByte);
  if (ReadsAsUtf8(bytes, size)) return "UTF-8";

  const Scores scores = ScoreUnits(bytes, units);
  std::string verdict = Verdict(scores, units, text);
  // With no pair at all nothing leads; CP866 leading is read as "ASCII" is.
  if (readAscii && verdict == "ASCII" && std::max({scores.cp866, scores.cp1251, scores.koi8}) > 0) {
    std::string leading = LeadingReading(scores, text);
    if (leading != "CP866") return leading;
  }
  return verdict;
}

}  // namespace

std::string DetectEncodingOf(std::string_view text) { return Classify(text, false); }

std::string ConversionReadingOf(std::string_view text) { return Classify(text, true); }

std::string DetectEncoding(const std::string& path) {
  auto file = InputFile::Open(path);
  if (!file) return std::string(CannotOpenText);

  const std::uint64_t size = file->Size();
  // The size decides these two before anything is read.
  if (size / 2 < MinUnits) return std::string(TooSmall);
  if (size / 2 > MaxUnits) return std::string(TooBigText);

  // Not filled first: every byte is read into it.
  const auto length = static_cast<std::size_t>(size);
  const auto bytes = std::make_unique_for_overwrite<char[]>(length);
  for (std::size_t filled = 0; filled < length;) {
    const std::size_t count = file->ReadSomeAt(bytes.get() + filled, length - filled, filled);
    if (count == 0)
      throw EInOutError("Read beyond end of file", FailureCause::Found(FailureCause::Kind::FileChanged));
    filled += count;
  }
  return DetectEncodingOf(std::string_view(bytes.get(), length));
}

}  // namespace engine
