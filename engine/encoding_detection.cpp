#include "engine/encoding_detection.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/code_pages.h"
#include "engine/errors.h"
#include "engine/host_files.h"
#include "engine/utf8_blocks.h"

namespace engine {
namespace {

constexpr std::uint64_t MinUnits = 4;
constexpr std::uint64_t MaxUnits = 256'000;
// Even, so that a unit never straddles two reads.
constexpr std::size_t ChunkSize = 64 * 1024;

constexpr std::string_view CannotOpen = "Ошибка: не открыть файл!"_w1251;
constexpr std::string_view TooSmall = "Ошибка: файл слишком малый!"_w1251;
constexpr std::string_view TooBig = "Ошибка: файл слишком большой!"_w1251;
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

// Adds the units to the scores.
void ScoreUnits(const unsigned char* bytes, std::size_t unitCount, Scores& scores) {
  static const auto table = MakeUnitTable();
  // Three 21-bit counters in one word: no score can pass 256,000 < 2^21.
  constexpr std::uint64_t Increment[8] = {
      0, 1, 1ull << 21, 1 | 1ull << 21, 1ull << 42, 1 | 1ull << 42, 1ull << 21 | 1ull << 42, 1 | 1ull << 21 | 1ull << 42};
  std::uint64_t packed = 0;
  for (std::size_t unit = 0; unit < unitCount; ++unit) {
    packed += Increment[table[UnitAt(bytes, unit)]];
  }
  constexpr std::uint64_t Mask = (1u << 21) - 1;
  scores.cp866 += static_cast<std::int32_t>(packed & Mask);
  scores.cp1251 += static_cast<std::int32_t>((packed >> 21) & Mask);
  scores.koi8 += static_cast<std::int32_t>(packed >> 42);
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

// Tells, over bytes fed in pieces, whether the whole is well-formed UTF-8 with
// at least one multi-byte character.
class Utf8Check {
 public:
  void Feed(const unsigned char* bytes, std::size_t size) {
    std::size_t i = 0;
    while (state_ != Reject && i < size) {
      // Between characters, runs of ASCII and two-byte characters are taken
      // sixteen bytes at a time.
      if (state_ == Accept) i = utf8_internal::SkipShortCharacters(bytes, i, size, sawHigh_);
      unsigned high = 0;
      for (const std::size_t stop = std::min(size, i + 64); i < stop; ++i) {
        high |= bytes[i];
        state_ = static_cast<unsigned>(Utf8Rows[bytes[i]] >> state_) & 63;
      }
      sawHigh_ = sawHigh_ || (high & 0x80) != 0;
    }
  }

  // Once well-formed, any byte of 0x80 or above belongs to a multi-byte character.
  bool HoldsMultibyteUtf8() const { return state_ == Accept && sawHigh_; }

  bool Rejected() const { return state_ == Reject; }
  bool SawNonAscii() const { return sawHigh_; }

 private:
  unsigned state_ = Accept;
  bool sawHigh_ = false;
};

// Fills the buffer completely from the file, at `offset`.
void ReadExactlyAt(InputFile& file, unsigned char* buffer, std::size_t size, std::uint64_t offset) {
  std::size_t filled = 0;
  while (filled < size) {
    const std::size_t count = file.ReadSomeAt(reinterpret_cast<char*>(buffer) + filled, size - filled, offset + filled);
    if (count == 0) throw EInOutError("Read beyond end of file");
    filled += count;
  }
}

// Scores units [firstUnit, endUnit) of the file, read again: the statistic of
// a text that reads as UTF-8 is never needed, so it waits until the text stops
// reading as UTF-8, which most texts that are not do within their first chunk.
void ScoreUnitsReadAgain(InputFile& file, std::uint64_t firstUnit, std::uint64_t endUnit, Scores& scores) {
  if (firstUnit >= endUnit) return;
  std::vector<unsigned char> buffer(ChunkSize);
  for (std::uint64_t unit = firstUnit; unit < endUnit;) {
    const auto chunkUnits = static_cast<std::size_t>(std::min<std::uint64_t>(endUnit - unit, ChunkSize / 2));
    ReadExactlyAt(file, buffer.data(), 2 * chunkUnits, 2 * unit);
    ScoreUnits(buffer.data(), chunkUnits, scores);
    unit += chunkUnits;
  }
}

std::string Verdict(const Scores& scores, std::uint64_t units) {
  const std::int32_t best = std::max({scores.cp866, scores.cp1251, scores.koi8});
  const auto threshold = static_cast<std::int32_t>(units / 10);
  if (best < threshold || best == 0) return "ASCII";
  if (best == scores.koi8) return std::string(Koi8Refused);
  if (best == scores.cp1251) return "Win1251";
  return "CP866";
}

}  // namespace

std::string DetectEncoding(const std::string& path) {
  auto file = InputFile::Open(path);
  if (!file) return std::string(CannotOpen);

  const std::uint64_t size = file->Size();
  const std::uint64_t units = size / 2;
  if (units < MinUnits) return std::string(TooSmall);
  if (units > MaxUnits) return std::string(TooBig);

  unsigned char buffer[ChunkSize];
  Scores scores;
  std::uint64_t unitsScored = 0;
  Utf8Check utf8;
  for (std::uint64_t offset = 0; offset < size;) {
    const bool first = offset == 0;
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, ChunkSize));
    ReadExactlyAt(*file, buffer, chunk, offset);
    const std::uint64_t unitsBefore = offset / 2;
    offset += chunk;

    if (first) {
      // The size check guarantees at least 8 bytes here.
      if (buffer[0] == 0xEF && buffer[1] == 0xBB) return buffer[2] == 0xBF ? "UTF-8" : "";
      if (buffer[0] == 0xFF && buffer[1] == 0xFE) return "UTF-16LE";
      if (buffer[0] == 0xFE && buffer[1] == 0xFF) return "UTF-16BE";
    }

    // An odd last byte belongs to no unit, but it is still part of the text.
    const auto chunkUnits = static_cast<std::size_t>(std::min<std::uint64_t>(chunk / 2, units - unitsBefore));
    // The first zero byte in a unit decides the result, whatever the scores.
    if (std::memchr(buffer, 0, 2 * chunkUnits) != nullptr) return std::string(ZeroByte);
    utf8.Feed(buffer, chunk);
    if (utf8.Rejected()) {
      ScoreUnitsReadAgain(*file, unitsScored, unitsBefore, scores);
      ScoreUnits(buffer, chunkUnits, scores);
      unitsScored = unitsBefore + chunkUnits;
    }
  }

  if (utf8.HoldsMultibyteUtf8()) return "UTF-8";
  // Well-formed but for a character cut short at the end. ASCII alone
  // scores nothing.
  if (utf8.SawNonAscii()) ScoreUnitsReadAgain(*file, unitsScored, units, scores);
  return Verdict(scores, units);
}

}  // namespace engine
