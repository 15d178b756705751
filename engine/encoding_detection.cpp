#include "engine/encoding_detection.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/code_pages.h"
#include "engine/errors.h"
#include "engine/host_files.h"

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

// What one unit contributes, by its two bytes, so that the statistic costs a
// single look-up a unit: bit 0 counts for CP866, bit 1 for Windows-1251,
// bit 2 for KOI8-R; bit 3 marks a zero byte.
enum UnitBits : std::uint8_t { Counts866 = 1, Counts1251 = 2, CountsKoi8 = 4, HoldsZero = 8 };

bool IsAdmissiblePair(const std::array<std::uint8_t, 128>& letterIndex, unsigned first, unsigned second) {
  const unsigned x = letterIndex[first - 0x80];
  const unsigned y = letterIndex[second - 0x80];
  return x != 0 && y != 0 && LetterPairTable[(x - 1) * 32 + (y - 1)] == 1;
}

std::array<std::uint8_t, 65536> MakeUnitTable() {
  std::array<std::uint8_t, 65536> table{};
  for (unsigned first = 0; first < 256; ++first) {
    for (unsigned second = 0; second < 256; ++second) {
      unsigned bits = 0;
      if (first == 0 || second == 0) {
        bits = HoldsZero;
      } else if (first >= 0x80 && second >= 0x80) {
        if (IsAdmissiblePair(LetterIndex866, first, second)) bits |= Counts866;
        if (IsAdmissiblePair(LetterIndex1251, first, second)) bits |= Counts1251;
        if (IsAdmissiblePair(LetterIndexKoi8, first, second)) bits |= CountsKoi8;
      }
      table[first << 8 | second] = static_cast<std::uint8_t>(bits);
    }
  }
  return table;
}

const std::array<std::uint8_t, 65536>& UnitTable() {
  static const auto table = MakeUnitTable();
  return table;
}

struct Scores {
  std::int32_t cp866 = 0;
  std::int32_t cp1251 = 0;
  std::int32_t koi8 = 0;
};

// Adds the chunk's units to the scores; false at the first unit holding a zero byte.
bool ScoreUnits(const unsigned char* bytes, std::size_t unitCount, Scores& scores) {
  const auto& table = UnitTable();
  // Three 21-bit counters in one word: no score can pass 256,000 < 2^21.
  constexpr std::uint64_t Increment[8] = {
      0, 1, 1ull << 21, 1 | 1ull << 21, 1ull << 42, 1 | 1ull << 42, 1ull << 21 | 1ull << 42, 1 | 1ull << 21 | 1ull << 42};
  std::uint64_t packed = 0;
  for (std::size_t unit = 0; unit < unitCount; ++unit) {
    const std::uint8_t bits = table[static_cast<unsigned>(bytes[2 * unit]) << 8 | bytes[2 * unit + 1]];
    if (bits & HoldsZero) return false;
    packed += Increment[bits];
  }
  constexpr std::uint64_t Mask = (1u << 21) - 1;
  scores.cp866 += static_cast<std::int32_t>(packed & Mask);
  scores.cp1251 += static_cast<std::int32_t>((packed >> 21) & Mask);
  scores.koi8 += static_cast<std::int32_t>(packed >> 42);
  return true;
}

// Tells, over bytes fed in pieces, whether the whole is well-formed UTF-8 (the
// Unicode standard's table of well-formed byte sequences) with at least one
// multi-byte character.
class Utf8Check {
 public:
  void Feed(const unsigned char* bytes, std::size_t size) {
    std::size_t i = 0;
    while (valid_ && i < size) {
      if (pending_ == 0) {
        while (i + 8 <= size && IsAsciiWord(bytes + i)) i += 8;
        if (i == size) break;
        StartSequence(bytes[i++]);
      } else {
        const unsigned char byte = bytes[i++];
        valid_ = byte >= lower_ && byte <= upper_;
        lower_ = 0x80;
        upper_ = 0xBF;
        --pending_;
      }
    }
  }

  bool HoldsMultibyteUtf8() const { return valid_ && pending_ == 0 && sawMultibyte_; }

 private:
  static bool IsAsciiWord(const unsigned char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return (word & 0x8080808080808080ull) == 0;
  }

  void StartSequence(unsigned char lead) {
    if (lead < 0x80) return;
    sawMultibyte_ = true;
    if (lead >= 0xC2 && lead <= 0xDF) {
      pending_ = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      pending_ = 2;
      if (lead == 0xE0) lower_ = 0xA0;  // no overlong forms
      if (lead == 0xED) upper_ = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      pending_ = 3;
      if (lead == 0xF0) lower_ = 0x90;
      if (lead == 0xF4) upper_ = 0x8F;  // nothing beyond U+10FFFF
    } else {
      valid_ = false;
    }
  }

  int pending_ = 0;
  unsigned char lower_ = 0x80;
  unsigned char upper_ = 0xBF;
  bool valid_ = true;
  bool sawMultibyte_ = false;
};

// Fills the buffer completely from the file.
void ReadExactly(InputFile& file, unsigned char* buffer, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    const std::size_t count = file.ReadSome(reinterpret_cast<char*>(buffer) + filled, size - filled);
    if (count == 0) throw EInOutError("Read beyond end of file");
    filled += count;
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
  std::uint64_t remaining = size;
  std::uint64_t unitsLeft = units;
  Scores scores;
  Utf8Check utf8;
  for (bool first = true; remaining > 0; first = false) {
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, ChunkSize));
    ReadExactly(*file, buffer, chunk);
    remaining -= chunk;

    if (first) {
      // The size check guarantees at least 8 bytes here.
      if (buffer[0] == 0xEF && buffer[1] == 0xBB) return buffer[2] == 0xBF ? "UTF-8" : "";
      if (buffer[0] == 0xFF && buffer[1] == 0xFE) return "UTF-16LE";
      if (buffer[0] == 0xFE && buffer[1] == 0xFF) return "UTF-16BE";
    }

    // An odd last byte belongs to no unit, but it is still part of the text.
    const auto chunkUnits = static_cast<std::size_t>(std::min<std::uint64_t>(chunk / 2, unitsLeft));
    if (!ScoreUnits(buffer, chunkUnits, scores)) return std::string(ZeroByte);
    unitsLeft -= chunkUnits;
    utf8.Feed(buffer, chunk);
  }

  if (utf8.HoldsMultibyteUtf8()) return "UTF-8";
  return Verdict(scores, units);
}

}  // namespace engine
