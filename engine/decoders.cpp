#include "engine/decoders.h"

#include <array>
#include <bit>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/code_pages.h"
#include "engine/errors.h"
#include "engine/host_files.h"
#include "engine/text_holders.h"
#include "engine/utf8_blocks.h"

namespace engine {
namespace {

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";

// Converts eight units at `bytes` at once when they are all ASCII (but for
// U+0000) or the letters А..я, as a Russian text's nearly all are; returns
// false, having written nothing, for any other mix.
bool ConvertEightUnits(const unsigned char* bytes, bool bigEndian, char* out) {
#if defined(__SSE2__)
  __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  if (bigEndian) units = _mm_or_si128(_mm_slli_epi16(units, 8), _mm_srli_epi16(units, 8));
  // Signed comparisons: units of 0x8000 and above are negative and fail both.
  const __m128i ascii = _mm_and_si128(_mm_cmpgt_epi16(units, _mm_setzero_si128()), _mm_cmplt_epi16(units, _mm_set1_epi16(0x80)));
  const __m128i letter = _mm_and_si128(_mm_cmpgt_epi16(units, _mm_set1_epi16(0x40F)), _mm_cmplt_epi16(units, _mm_set1_epi16(0x450)));
  if (_mm_movemask_epi8(_mm_or_si128(ascii, letter)) != 0xFFFF) return false;
  // U+0410..U+044F are 0xC0..0xFF.
  const __m128i target = _mm_sub_epi16(units, _mm_and_si128(letter, _mm_set1_epi16(0x350)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(target, target));
  return true;
#else
  static_cast<void>(bytes);
  static_cast<void>(bigEndian);
  static_cast<void>(out);
  return false;
#endif
}

// Converts the code units of a UTF-16 file's bytes after its mark, up to the
// first U+0000, to Windows-1251 as WideToTarget does, without collecting the
// units first; adds the characters that became the substitute to
// `substitutes`. The eight units at a time are never any of them.
std::string UnitsAfterMarkToTarget(std::string_view bytes, bool bigEndian, std::size_t& substitutes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data()) + 2;
  const std::size_t pairs = (bytes.size() - 2) / 2;
  const unsigned high = bigEndian ? 0 : 1;
  const auto unitAt = [&](std::size_t k) { return static_cast<char16_t>(data[2 * k + high] << 8 | data[2 * k + (1 - high)]); };
  const auto& toTarget = BmpToTargetTable();
  // Room for half a unit at the end and for the line list's closing CR LF.
  std::string out(pairs + 3, '\0');
  std::size_t written = 0;
  std::size_t k = 0;
  while (k < pairs) {
    if (k + 8 <= pairs && ConvertEightUnits(data + 2 * k, bigEndian, out.data() + written)) {
      k += 8;
      written += 8;
      continue;
    }
    const char16_t unit = unitAt(k++);
    if (unit == 0) {
      out.resize(written);
      return out;
    }
    // A pair is one character, none of which Windows-1251 has; a lone
    // surrogate maps to the substitute through the table.
    if (IsHighSurrogate(unit) && k < pairs && IsLowSurrogate(unitAt(k))) ++k;
    out[written] = toTarget[unit];
    substitutes += out[written] == SubstituteByte && unit != '?';
    ++written;
  }
  // Half a unit at the end: a little-endian file has its low byte, so it
  // still names a character; a big-endian one has only a high byte.
  if (bytes.size() % 2 == 1 && !bigEndian && bytes.back() != '\0') {
    const auto low = static_cast<unsigned char>(bytes.back());
    out[written++] = toTarget[low];
    substitutes += toTarget[low] == SubstituteByte && low != '?';
  }
  out.resize(written);
  return out;
}

// Decodes the run of ASCII and well-formed two-byte characters (Cyrillic
// among them, so nearly all of a Russian text) that starts at `i`, and returns
// where it ends, sixteen bytes at a time where it can.
std::size_t DecodeShortCharacters(const unsigned char* bytes, std::size_t i, std::size_t size,
                                  const std::array<char, 65536>& toTarget, char* out, std::size_t& writtenSoFar,
                                  std::size_t& substitutesSoFar, utf8_internal::BlockPath path) {
#if !defined(__x86_64__) && !defined(__i386__)
  static_cast<void>(path);
#endif
  // Local counts: stores through `out` could otherwise alias the caller's.
  std::size_t written = writtenSoFar;
  std::size_t substitutes = substitutesSoFar;
  // 17 bytes in reach: the last character of a block may look one byte past it.
  while (i + 17 <= size) {
#if defined(__x86_64__) || defined(__i386__)
    // Whole blocks of Russian text first; a block with any other character
    // takes the way below, and the next one comes back here. A first byte
    // that no such block starts with spares the call, which text of other
    // scripts would otherwise pay a character.
    if (path == utf8_internal::BlockPath::Ssse3 && (bytes[i] < 0x80 || (bytes[i] & 0xFEu) == 0xD0)) {
      const auto done = utf8_internal::DecodeCyrillicBlocks(bytes, i, size, toTarget, out, written);
      i = done.read;
      written = done.written;
      if (i + 17 > size) break;
    }
#endif
    const auto block = utf8_internal::CheckShortCharacters(bytes + i);
    if (block.length == 0) break;
    // Taken before the block is decoded, which may write over it.
    const unsigned questionMarksIn = block.holdsTwoByte ? utf8_internal::QuestionMarks(bytes + i) : 0;
    const std::size_t blockStart = written;
    // One step a character, found from the bits of the bytes that start one,
    // so that no step waits for the one before it to find its length.
    for (unsigned starts = block.starts; starts != 0; starts &= starts - 1) {
      const auto j = static_cast<std::size_t>(__builtin_ctz(starts));
      const unsigned byte = bytes[i + j];
      const auto twoByteChar = static_cast<unsigned char>(toTarget[(byte & 0x1Fu) << 6 | (bytes[i + j + 1] & 0x3Fu)]);
      // A mask rather than a choice: compilers turn the choice into a branch
      // that a mix of letters and spaces keeps mispredicting.
      const unsigned asciiMask = 0u - static_cast<unsigned>(byte < 0x80);
      out[written++] = static_cast<char>((byte & asciiMask) | (twoByteChar & ~asciiMask));
    }
    // Only a two-byte character can have no counterpart; every question
    // mark written for the block that was not one in it is its substitute.
    // The bytes after the block's own are still within `out`: at most `i`
    // were written before it, and 17 bytes are in reach.
    if (block.holdsTwoByte) {
      const unsigned questionMarksOut =
          utf8_internal::QuestionMarks(reinterpret_cast<const unsigned char*>(out) + blockStart) &
          ((1u << (written - blockStart)) - 1);
      if (questionMarksOut != 0)
        substitutes += static_cast<std::size_t>(std::popcount(questionMarksOut)) -
                       static_cast<std::size_t>(std::popcount(questionMarksIn & ((1u << block.length) - 1)));
    }
    i += block.length;
  }
  for (; i < size; ++i) {
    const unsigned char lead = bytes[i];
    if (lead >= 0x80) {
      if (lead < 0xC2 || lead > 0xDF || i + 1 == size || (bytes[i + 1] & 0xC0) != 0x80) break;
      out[written] = toTarget[(lead & 0x1Fu) << 6 | (bytes[i + 1] & 0x3Fu)];
      substitutes += out[written++] == SubstituteByte;
      ++i;
    } else {
      out[written++] = static_cast<char>(lead);
    }
  }
  writtenSoFar = written;
  substitutesSoFar = substitutes;
  return i;
}

}  // namespace

std::string DecodeUtf16File(const std::string& path) {
  try {
    return DecodeUtf16Text(ReadWholeFile(path));
  } catch (const std::bad_alloc&) {
    throw EStreamError("Out of memory while expanding memory stream",
                       FailureCause::Found(FailureCause::Kind::OutOfMemory));
  }
}

std::string DecodeUtf16Text(std::string_view fileBytes) {
  std::size_t substitutes = 0;
  return DecodeUtf16Text(fileBytes, substitutes);
}

std::string DecodeUtf16Text(std::string_view fileBytes, std::size_t& substitutes) {
  substitutes = 0;
  if (fileBytes.size() < 2) return "";
  const bool bigEndian = fileBytes.starts_with("\xFE\xFF");
  const bool littleEndian = fileBytes.starts_with("\xFF\xFE");
  if (!bigEndian && !littleEndian) return "";
  try {
    LineList lines;
    lines.AdoptText(UnitsAfterMarkToTarget(fileBytes, bigEndian, substitutes));
    return std::move(lines).TakeJoinedText();
  } catch (const std::bad_alloc&) {
    throw EStreamError("Out of memory while expanding memory stream",
                       FailureCause::Found(FailureCause::Kind::OutOfMemory));
  }
}

std::string DecodeUtf8Text(std::string_view text) {
  return utf8_internal::DecodeUtf8Via(text, utf8_internal::FastestBlockPath());
}

std::size_t DecodeUtf8InPlace(std::string& text) {
  const std::size_t skipped = text.starts_with(Utf8Mark) ? Utf8Mark.size() : 0;
  const auto decoded = utf8_internal::DecodeUtf8Into(reinterpret_cast<const unsigned char*>(text.data()) + skipped,
                                                     text.size() - skipped, text.data(),
                                                     utf8_internal::FastestBlockPath());
  text.resize(decoded.written);
  return decoded.substitutes;
}

std::string utf8_internal::DecodeUtf8Via(std::string_view text, BlockPath path) {
  if (text.starts_with(Utf8Mark)) text.remove_prefix(Utf8Mark.size());
  std::string out(text.size(), '\0');
  out.resize(DecodeUtf8Into(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out.data(), path).written);
  return out;
}

utf8_internal::Utf8Decoded utf8_internal::DecodeUtf8Into(const unsigned char* bytes, std::size_t size, char* out,
                                                         BlockPath path) {
  const auto& toTarget = BmpToTargetTable();
  std::size_t written = 0;
  std::size_t substitutes = 0;
  std::size_t i = 0;
  while (i < size) {
    i = DecodeShortCharacters(bytes, i, size, toTarget, out, written, substitutes, path);
    if (i == size) break;
    // One character of any other kind, or one ill-formed subpart. Well-formed
    // sequences as the Unicode standard tables them: the lead fixes the
    // length and the range of the second byte.
    const unsigned char lead = bytes[i];
    std::size_t trailing = 0;
    char32_t codePoint = lead;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead < 0x80) {
      trailing = 0;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      trailing = 1;
      codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trailing = 2;
      codePoint = lead & 0x0Fu;
      if (lead == 0xE0) lower = 0xA0;
      if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trailing = 3;
      codePoint = lead & 0x07u;
      if (lead == 0xF0) lower = 0x90;
      if (lead == 0xF4) upper = 0x8F;
    } else {
      out[written++] = SubstituteByte;
      ++substitutes;
      ++i;
      continue;
    }
    std::size_t taken = 1;
    for (; taken <= trailing && i + taken < size; ++taken) {
      const unsigned char next = bytes[i + taken];
      if (next < lower || next > upper) break;
      codePoint = codePoint << 6 | (next & 0x3Fu);
      lower = 0x80;
      upper = 0xBF;
    }
    if (taken <= trailing) {
      // A broken sequence: one substitute for the lead and the continuation
      // bytes that fitted, then go on at the byte that did not.
      out[written++] = SubstituteByte;
      ++substitutes;
      i += taken;
      continue;
    }
    out[written] = trailing == 3 ? SubstituteByte : toTarget[codePoint];
    substitutes += out[written++] == SubstituteByte && codePoint != '?';
    i += taken;
  }
  return {written, substitutes};
}

std::string DecodeOemText(std::string_view text) { return OemToTarget(text); }

}  // namespace engine
