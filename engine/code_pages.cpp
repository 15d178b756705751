#include "engine/code_pages.h"

#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {
namespace {

constexpr std::array<char, 256> MakeOemToTarget() {
  std::array<char, 256> table{};
  for (std::size_t i = 0; i < 0x80; ++i) table[i] = static_cast<char>(i);
  for (std::size_t i = 0; i < 0x80; ++i) table[0x80 + i] = UnicodeToTarget(Cp866HighHalf[i]);
  return table;
}

// Whole-byte tables: Russian text mixes both halves, so a branch on the high
// bit would be mispredicted at every word.
constexpr std::array<char, 256> OemToTargetTable = MakeOemToTarget();

void AppendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// Whether a CP866 byte is a character that Windows-1251 lacks.
constexpr std::array<bool, 256> MakeOemSubstituted() {
  std::array<bool, 256> substituted{};
  for (std::size_t i = 0; i < 256; ++i) substituted[i] = OemToTargetTable[i] == SubstituteByte && i != '?';
  return substituted;
}

constexpr std::array<bool, 256> OemSubstituted = MakeOemSubstituted();

// Converts `size` CP866 bytes from `in` to `out`, which may be `in` itself,
// and returns how many became the substitute.
std::size_t ConvertOem(const char* in, std::size_t size, char* out) {
  std::size_t substitutes = 0;
  const auto convertByte = [&](std::size_t j) {
    const auto byte = static_cast<unsigned char>(in[j]);
    substitutes += OemSubstituted[byte];
    out[j] = OemToTargetTable[byte];
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  // The letters move in two blocks (80..AF by +40, E0..EF by +10) and the
  // box-drawing characters B0..DF all become the substitute, so sixteen
  // bytes take a few vector operations. F0..FF, a few signs each of its own,
  // go through the table.
  const auto inRange = [](__m128i bytes, char low, char high) {
    const __m128i clamped = _mm_min_epu8(_mm_max_epu8(bytes, _mm_set1_epi8(low)), _mm_set1_epi8(high));
    return _mm_cmpeq_epi8(clamped, bytes);
  };
  // The box-drawing characters are counted a lane at a time, 0xFF being -1,
  // and the lanes summed before any can pass 255.
  const auto sumOfLanes = [](__m128i counts) {
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    return static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) + static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  };
  __m128i boxCounts = _mm_setzero_si128();
  unsigned blocksCounted = 0;
  for (; i + 16 <= size; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    if (_mm_movemask_epi8(inRange(block, '\xF0', '\xFF')) != 0) {
      for (std::size_t j = i; j < i + 16; ++j) convertByte(j);
      continue;
    }
    const __m128i shift = _mm_or_si128(_mm_and_si128(inRange(block, '\x80', '\xAF'), _mm_set1_epi8(0x40)),
                                       _mm_and_si128(inRange(block, '\xE0', '\xEF'), _mm_set1_epi8(0x10)));
    const __m128i box = inRange(block, '\xB0', '\xDF');
    boxCounts = _mm_sub_epi8(boxCounts, box);
    if (++blocksCounted == 255) {
      substitutes += sumOfLanes(boxCounts);
      boxCounts = _mm_setzero_si128();
      blocksCounted = 0;
    }
    const __m128i shifted = _mm_add_epi8(block, shift);
    const __m128i result = _mm_or_si128(_mm_andnot_si128(box, shifted), _mm_and_si128(box, _mm_set1_epi8(SubstituteByte)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), result);
  }
  substitutes += sumOfLanes(boxCounts);
#endif
  for (; i < size; ++i) convertByte(i);
  return substitutes;
}

}  // namespace

const std::array<char, 65536>& BmpToTargetTable() {
  static const std::unique_ptr<const std::array<char, 65536>> table = [] {
    // The inverse of the code page's own table: the same answers as
    // UnicodeToTarget, without its search for each of 65,536 characters.
    auto built = std::make_unique<std::array<char, 65536>>();
    built->fill(SubstituteByte);
    for (std::size_t i = 0; i < 0x80; ++i) (*built)[i] = static_cast<char>(i);
    for (std::size_t i = 0; i < Cp1251HighHalf.size(); ++i) {
      if (Cp1251HighHalf[i] != 0) (*built)[Cp1251HighHalf[i]] = static_cast<char>(0x80 + i);
    }
    return built;
  }();
  return *table;
}

std::string WideToTarget(std::u16string_view units) {
  const auto& toTarget = BmpToTargetTable();
  std::string out(units.size(), '\0');
  std::size_t written = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    // A pair is one character, none of which Windows-1251 has; a lone
    // surrogate maps to the substitute through the table.
    if (IsHighSurrogate(unit) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) ++i;
    out[written++] = toTarget[unit];
  }
  out.resize(written);
  return out;
}

std::string OemToTarget(std::string_view oemText) {
  std::string out(oemText.size(), '\0');
  ConvertOem(oemText.data(), oemText.size(), out.data());
  return out;
}

std::size_t OemToTargetInPlace(std::string& text) { return ConvertOem(text.data(), text.size(), text.data()); }

std::string TargetToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      const char16_t unit = Cp1251HighHalf[byte - 0x80u];
      AppendUtf8(out, unit != 0 ? unit : char32_t{0xFFFD});
    }
  }
  return out;
}

}  // namespace engine
