#include "engine/utf8_blocks.h"

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include "engine/code_pages.h"

namespace engine::utf8_internal {

#if defined(__x86_64__) || defined(__i386__)

BlockPath FastestBlockPath() {
  static const BlockPath path = __builtin_cpu_supports("ssse3") ? BlockPath::Ssse3 : BlockPath::Plain;
  return path;
}

namespace {

// For each set of the eight bytes of a half to keep (bit j: byte j), the
// pshufb pattern that moves them to its front, and how many there are. A
// count from the table rather than popcnt, which some SSSE3 CPUs lack.
struct HalfPackings {
  std::array<std::array<unsigned char, 8>, 256> pattern{};
  std::array<unsigned char, 256> count{};
};

constexpr HalfPackings MakeHalfPackings() {
  HalfPackings packings;
  for (unsigned keep = 0; keep < 256; ++keep) {
    unsigned char kept = 0;
    for (unsigned char j = 0; j < 8; ++j) {
      if ((keep >> j & 1u) != 0) packings.pattern[keep][kept++] = j;
    }
    packings.count[keep] = kept;
    // The rest of the eight bytes is stored too, as zeros, and overwritten
    // by the next half.
    for (unsigned char j = kept; j < 8; ++j) packings.pattern[keep][j] = 0x80;
  }
  return packings;
}

constexpr HalfPackings Packings = MakeHalfPackings();

__attribute__((target("ssse3"))) __m128i LoadHalfPattern(unsigned keep) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Packings.pattern[keep].data()));
}

// The Windows-1251 byte of each character of a well-formed block, at the
// position of its last byte; leads get no byte of their own. `afterD1`
// marks the bytes right after a D1.
__attribute__((target("ssse3"))) __m128i TargetBytes(__m128i block, __m128i afterD1, __m128i early, __m128i late) {
  // A continuation byte plus 0x40 after D1 is 0x80 plus the character's
  // distance from U+0400, so one range test serves both leads.
  const __m128i offset = _mm_add_epi8(block, _mm_and_si128(afterD1, _mm_set1_epi8(0x40)));
  // А..я (U+0410..U+044F), offsets 90..CF, lie in order from 0xC0.
  const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(offset, _mm_set1_epi8(-113)), _mm_cmplt_epi8(offset, _mm_set1_epi8(-48)));
  const __m128i letterBytes = _mm_and_si128(letters, _mm_add_epi8(offset, _mm_set1_epi8(0x30)));
  // U+0400..U+040F and U+0450..U+045F are scattered over the code page: a
  // pshufb look-up each. The saturating add sets the top bit of an index out
  // of range, which makes pshufb give 0 there.
  const __m128i earlyIndex = _mm_adds_epu8(_mm_xor_si128(offset, _mm_set1_epi8(static_cast<char>(0x80))), _mm_set1_epi8(0x70));
  const __m128i lateIndex = _mm_adds_epu8(_mm_xor_si128(offset, _mm_set1_epi8(static_cast<char>(0xD0))), _mm_set1_epi8(0x70));
  const __m128i tableBytes = _mm_or_si128(_mm_shuffle_epi8(early, earlyIndex), _mm_shuffle_epi8(late, lateIndex));
  // U+0460..U+047F, offsets E0..FF: none in Windows-1251.
  const __m128i ascii = _mm_cmpgt_epi8(block, _mm_set1_epi8(-1));
  const __m128i missing = _mm_andnot_si128(ascii, _mm_cmpgt_epi8(offset, _mm_set1_epi8(-33)));
  const __m128i substitutes = _mm_and_si128(missing, _mm_set1_epi8(SubstituteByte));
  return _mm_or_si128(_mm_or_si128(letterBytes, tableBytes), _mm_or_si128(_mm_and_si128(ascii, block), substitutes));
}

}  // namespace

// A character split between blocks is taken whole in the second: its lead
// gives no byte in the first, and the second learns of it from the first's
// last byte. So every block moves sixteen bytes on, and the next block's
// address never waits for this one's content.
__attribute__((target("ssse3"))) BlocksDone DecodeCyrillicBlocks(const unsigned char* bytes, std::size_t i, std::size_t size,
                                                                 const std::array<char, 65536>& toTarget, char* out,
                                                                 std::size_t written) {
  const __m128i early = _mm_loadu_si128(reinterpret_cast<const __m128i*>(toTarget.data() + 0x400));
  const __m128i late = _mm_loadu_si128(reinterpret_cast<const __m128i*>(toTarget.data() + 0x450));
  __m128i previousD1 = _mm_setzero_si128();
  unsigned leadBefore = 0;  // 1 when the block before ended in a lead
  for (; i + 16 <= size; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const __m128i d1 = _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(0xD1)));
    const __m128i lead = _mm_cmpeq_epi8(_mm_and_si128(block, _mm_set1_epi8(static_cast<char>(0xFE))), _mm_set1_epi8(static_cast<char>(0xD0)));
    const auto leads = static_cast<unsigned>(_mm_movemask_epi8(lead));
    const auto continuations = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(block, _mm_set1_epi8(-64))));
    const auto nonAscii = static_cast<unsigned>(_mm_movemask_epi8(block));
    // Continuation bytes exactly where a lead went before, and every other
    // byte a lead or ASCII.
    if (continuations != ((leads << 1 | leadBefore) & 0xFFFFu) || nonAscii != (leads | continuations)) break;
    // The second store reaches eight bytes past the first half's characters.
    // Where the text is decoded in place and nothing short has been written
    // yet, a lead last in the block would be overwritten before it is read
    // again with the next block: such a block goes the way of the caller.
    if ((leads >> 15) != 0 && written == i) break;
    const __m128i target = TargetBytes(block, _mm_alignr_epi8(d1, previousD1, 15), early, late);
    // A character's byte stands at its continuation byte; a question mark
    // there is a character Windows-1251 lacks: such a block goes the way of
    // the caller, which counts them.
    if ((static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(target, _mm_set1_epi8(SubstituteByte)))) & continuations) != 0)
      break;
    const unsigned keep = ~leads & 0xFFFFu;
    const __m128i pattern = _mm_add_epi8(_mm_unpacklo_epi64(LoadHalfPattern(keep & 0xFFu), LoadHalfPattern(keep >> 8)),
                                         _mm_set_epi64x(0x0808080808080808, 0));
    const __m128i packed = _mm_shuffle_epi8(target, pattern);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + written), packed);
    written += Packings.count[keep & 0xFFu];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + written), _mm_unpackhi_epi64(packed, packed));
    written += Packings.count[keep >> 8];
    previousD1 = d1;
    leadBefore = leads >> 15;
  }
  // A lead left waiting for a block that did not come is the caller's.
  return {i - leadBefore, written};
}

#else

BlockPath FastestBlockPath() { return BlockPath::Plain; }

#endif

}  // namespace engine::utf8_internal
