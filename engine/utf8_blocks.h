// File: engine/utf8_blocks.h
//
// Implementation details of the engine's UTF-8 routines only: ways to take
// sixteen bytes at once in the common case of a Russian text, ASCII and
// well-formed two-byte characters (Cyrillic among them).
//
// Two paths do the blocks. The plain one checks a block with SSE2 and then
// converts it a character at a time; the SSSE3 one converts blocks of ASCII
// and the Cyrillic block's D0/D1-led characters whole. DecodeUtf8Text takes
// the fastest this CPU has; DecodeUtf8Via lets a test hold one to the other.
// The detection's UTF-8 check steps over such runs with SkipShortCharacters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::utf8_internal {

enum class BlockPath { Plain, Ssse3 };

// Ssse3 where the CPU has it; asked once.
BlockPath FastestBlockPath();

// DecodeUtf8Text through the given path. Ssse3 only where FastestBlockPath()
// gives it.
std::string DecodeUtf8Via(std::string_view text, BlockPath path);

struct Utf8Decoded {
  std::size_t written;      // bytes of `out`
  std::size_t substitutes;  // of them '?' for a character Windows-1251
                            // lacks or for an ill-formed subpart
};

// Decodes `size` bytes, without a mark, into `out`. Never writes past the
// byte it has read up to, so `out` may be `bytes` itself or any place before
// it, as long as it has room for `size`.
Utf8Decoded DecodeUtf8Into(const unsigned char* bytes, std::size_t size, char* out, BlockPath path);

struct ShortCharacterBlock {
  // How many of the sixteen bytes are whole such characters: 16; 15 when the
  // last byte starts a two-byte character that ends in the next block; 0 when
  // the block holds anything else or starts inside a character.
  std::size_t length = 0;
  // Bit j set where byte j starts a character, within `length`.
  unsigned starts = 0;
  // Whether any of those characters is a two-byte one.
  bool holdsTwoByte = false;
};

#if defined(__SSE2__)
// As signed bytes, ASCII is 0..127, continuation bytes 80..BF are -128..-65
// and two-byte leads C2..DF are -62..-33: each kind is one or two compares.
inline __m128i AsciiBytes(__m128i block) { return _mm_cmpgt_epi8(block, _mm_set1_epi8(-1)); }
inline __m128i ContinuationBytes(__m128i block) { return _mm_cmplt_epi8(block, _mm_set1_epi8(-64)); }
inline __m128i TwoByteLeads(__m128i block) {
  return _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8(-63)), _mm_cmplt_epi8(block, _mm_set1_epi8(-32)));
}
#endif

// Bit j set where byte j of the sixteen is a question mark.
inline unsigned QuestionMarks(const unsigned char* bytes) {
#if defined(__SSE2__)
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('?'))));
#else
  unsigned marks = 0;
  for (unsigned j = 0; j < 16; ++j) marks |= static_cast<unsigned>(bytes[j] == '?') << j;
  return marks;
#endif
}

// Reads exactly sixteen bytes.
inline ShortCharacterBlock CheckShortCharacters(const unsigned char* bytes) {
#if defined(__SSE2__)
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i continuation = ContinuationBytes(block);
  const __m128i lead = TwoByteLeads(block);
  const int known = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(AsciiBytes(block), continuation), lead));
  // Every continuation byte right after a lead, and only there.
  const int misplaced = _mm_movemask_epi8(_mm_xor_si128(_mm_slli_si128(lead, 1), continuation));
  if (known != 0xFFFF || misplaced != 0) return {};
  const int leads = _mm_movemask_epi8(lead);
  const bool leadLast = (leads & 0x8000) != 0;
  const unsigned within = leadLast ? 0x7FFFu : 0xFFFFu;
  return {leadLast ? 15u : 16u, ~static_cast<unsigned>(_mm_movemask_epi8(continuation)) & within,
          (static_cast<unsigned>(leads) & within) != 0};
#else
  static_cast<void>(bytes);
  return {};
#endif
}

// Steps over the run of ASCII and well-formed two-byte characters that starts
// at `i`, a character's start, sixteen bytes at a time, and returns where it
// stops, again at a character's start; adds the run's two-byte characters to
// `twoByteCount`. Each block is checked against the bytes one before it, so
// that no step waits to learn where the last ended.
inline std::size_t SkipShortCharacters(const unsigned char* bytes, std::size_t i, std::size_t size,
                                       std::uint64_t& twoByteCount) {
#if defined(__SSE2__)
  const std::size_t start = i;
  std::uint64_t leadCount = 0;
  for (; i + 16 <= size; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    // The byte before the run ends a character: as good as no lead.
    const __m128i before = i == start ? _mm_slli_si128(block, 1) : _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i - 1));
    const __m128i continuation = ContinuationBytes(block);
    const __m128i leads = TwoByteLeads(block);
    const int known = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(AsciiBytes(block), continuation), leads));
    // Every continuation byte right after a lead, and only there.
    const int misplaced = _mm_movemask_epi8(_mm_xor_si128(TwoByteLeads(before), continuation));
    if (known != 0xFFFF || misplaced != 0) break;
    leadCount += static_cast<unsigned>(__builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(leads))));
  }
  // A character that the stop cuts in two starts again at its lead, and is
  // counted where it ends.
  if (i != start && bytes[i - 1] >= 0xC2 && bytes[i - 1] <= 0xDF) {
    --i;
    --leadCount;
  }
  twoByteCount += leadCount;
#else
  static_cast<void>(bytes);
  static_cast<void>(size);
  static_cast<void>(twoByteCount);
#endif
  return i;
}

#if defined(__x86_64__) || defined(__i386__)
// Where a run of blocks stopped: the next byte to read, a character's start,
// and the count of bytes written. Returned rather than updated through a
// reference, so that the caller's count stays in a register.
struct BlocksDone {
  std::size_t read;
  std::size_t written;
};

// Converts sixteen bytes at a time from `i`, a character's start, while the
// blocks hold nothing but ASCII and characters led by D0 or D1 (U+0400..
// U+047F) that Windows-1251 has, writing from out[written] on; stops at `i` itself when the first
// block is of another kind. Stores eight bytes at a time, some past the last
// character, so `out` must hold `size` bytes and `written` be at most `i`
// (as it is when each character so far took a byte or more); no store
// reaches a byte that is still to be read, so `out` may be `bytes` itself.
// Needs SSSE3.
BlocksDone DecodeCyrillicBlocks(const unsigned char* bytes, std::size_t i, std::size_t size,
                                const std::array<char, 65536>& toTarget, char* out, std::size_t written);
#endif

}  // namespace engine::utf8_internal
