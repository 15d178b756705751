/*
 * Plain, step-by-step versions of the converter's rules that tests compare the engine against.
 * ReferenceRun asks ReferenceReading, which builds on ReferenceDetect: size limits, byte-order
 * marks, zero bytes, the UTF-8 test, then the letter-pair statistic of ScorePairs and Leading. The
 * chosen reading picks the decoder: UTF-16 units, NextUtf8's maximal-subpart steps, a CP866 table,
 * or the bytes unchanged for Windows-1251. The decoded text is cut at its first NUL, and each line
 * gets two trailing spaces before a final CR LF.
 */
#include "tests/support/reference_rules.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include "engine/code_pages.h"
#include "engine/encoding_detection.h"

namespace testing_support {
namespace {

using engine::operator""_w1251;

// One step of the standard's decoding at `i`: how many bytes it takes, and
// the character, or nothing for an ill-formed subpart. `cut` tells whether
// the subpart is a well-formed start cut short by the end of the text.
struct Utf8Step {
  std::size_t length;
  std::optional<char32_t> character;
  bool cut = false;
};

// Precondition: i < text.size(). Leads 0x80 to 0xC1 and 0xF5 to 0xFF are each a one-byte
// ill-formed subpart.
Utf8Step NextUtf8(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return {1, lead};
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  else return {1, std::nullopt};
  // The second byte's range narrows for four leads, so overlong forms, surrogates and values past
  // U+10FFFF end the subpart right after the lead.
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  // Keeps the lead's payload bits: 0x7F >> 2 = 0x1F for two bytes, 0x0F for three, 0x07 for four.
  // E2 82 AC gives 0x2, then 0x82, then 0x20AC.
  char32_t c = lead & (0x7Fu >> length);
  std::size_t k = 1;
  // A byte out of range stops the loop without being consumed, so it begins the next step: E0 80
  // gives one '?' for E0 (0x80 is below 0xA0) and then another for 0x80.
  for (; k < length && i + k < text.size(); ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) break;
    c = c << 6 | (next & 0x3Fu);
  }
  if (k == length) return {k, c};
  // The k bytes form the maximal subpart; cut is set only when the text ran out before a bad byte
  // appeared.
  return {k, std::nullopt, i + k == text.size()};
}

// Characters beyond U+FFFF become '?' without consulting the engine's table.
char CharacterToTarget(char32_t c) { return c <= 0xFFFF ? engine::UnicodeToTarget(c) : '?'; }

// A single-byte code page to Windows-1251 through the host's own
// conversions (Windows' code pages, glibc's iconv), byte by byte; '?' where
// Windows-1251 has no counterpart.
std::array<char, 256> TargetTableFrom([[maybe_unused]] unsigned windowsCodePage,
                                      [[maybe_unused]] const char* iconvName) {
  std::array<char, 256> t{};
#ifdef _WIN32
  for (unsigned b = 0; b < 256; ++b) {
    const char in = static_cast<char>(b);
    wchar_t wide = 0;
    char out[8];
    BOOL usedDefault = FALSE;
    // A byte counts only if it is defined in the source page, maps to exactly one Windows-1251
    // byte and needs no default character; WC_NO_BEST_FIT_CHARS keeps look-alikes out.
    const bool done = ::MultiByteToWideChar(windowsCodePage, MB_ERR_INVALID_CHARS, &in, 1, &wide, 1) == 1 &&
                      ::WideCharToMultiByte(1251, WC_NO_BEST_FIT_CHARS, &wide, 1, out, sizeof out, nullptr,
                                            &usedDefault) == 1 &&
                      !usedDefault;
    t[b] = done ? out[0] : '?';
  }
#else
  const iconv_t handle = iconv_open("CP1251", iconvName);
  if (handle == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  for (unsigned b = 0; b < 256; ++b) {
    char in = static_cast<char>(b), out[8];
    char* inPtr = &in;
    char* outPtr = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    // Resets the conversion state before each byte, so a failed byte leaves nothing behind for the
    // next one.
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    const bool done = iconv(handle, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    t[b] = done && outPtr - out == 1 ? out[0] : '?';
  }
  iconv_close(handle);
#endif
  return t;
}

char OemByteToTarget(char byte) {
  // Built on the first call and reused afterwards; the static's initialization runs once even with
  // several threads.
  static const std::array<char, 256> table = TargetTableFrom(866, "CP866");
  return table[static_cast<unsigned char>(byte)];
}

char Koi8ByteToTarget(char byte) {
  static const std::array<char, 256> table = TargetTableFrom(20866, "KOI8-R");
  return table[static_cast<unsigned char>(byte)];
}

std::string_view UpToNul(std::string_view text) { return text.substr(0, std::min(text.find('\0'), text.size())); }

// UTF-16 after its mark, up to the first U+0000; a surrogate pair is one
// character; the odd last byte of a little-endian file is one more unit.
// Counts the characters that became '?' in `substitutes`.
std::string ReferenceUtf16Decode(std::string_view bytes, std::size_t& substitutes) {
  // Expects the two mark bytes at the start; FE first means big-endian, anything else
  // little-endian.
  const bool bigEndian = bytes[0] == '\xFE';
  std::u16string units;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    units += static_cast<char16_t>(bigEndian ? a << 8 | b : b << 8 | a);
  }
  // Only a little-endian file keeps an odd last byte, as a unit with a zero high byte; a
  // big-endian file drops it.
  if (bytes.size() % 2 == 1 && !bigEndian) units += static_cast<char16_t>(static_cast<unsigned char>(bytes.back()));
  std::string out;
  for (std::size_t i = 0; i < units.size() && units[i] != 0; ++i) {
    // A high surrogate followed by a low one is one character beyond U+FFFF, so it gives one '?'
    // and the low half is skipped; a lone surrogate goes to the engine's table like any other
    // unit.
    if (engine::IsHighSurrogate(units[i]) && i + 1 < units.size() && engine::IsLowSurrogate(units[i + 1])) {
      out += '?';
      ++substitutes;
      ++i;
    } else {
      out += engine::UnicodeToTarget(units[i]);
      if (out.back() == '?' && units[i] != u'?') ++substitutes;
    }
  }
  return out;
}

}  // namespace

std::string ReferenceUtf8Decode(std::string_view text) {
  // Drops one leading mark; a second mark is decoded like any other character.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = NextUtf8(text, i);
    out += step.character ? CharacterToTarget(*step.character) : '?';
    i += step.length;
  }
  return out;
}

std::size_t ReferenceUtf8Substitutes(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t substitutes = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = NextUtf8(text, i);
    // Counts the same '?' that ReferenceUtf8Decode writes, except those standing for a '?' already
    // in the text.
    if (!step.character || (CharacterToTarget(*step.character) == '?' && *step.character != U'?')) ++substitutes;
    i += step.length;
  }
  return substitutes;
}

bool ReferenceReadsAsUtf8(std::string_view text) {
  long characters = 0, faults = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = NextUtf8(text, i);
    if (step.character && *step.character >= 0x80) ++characters;
    // A subpart cut short by the end of the text is not counted as a fault.
    if (!step.character && !step.cut) ++faults;
    i += step.length;
  }
  // For example, 20 non-ASCII characters allow 2 faults (20 ≤ 20) but not 3 (30 > 20); pure ASCII
  // text has no such characters and never reads as UTF-8.
  return characters > 0 && 10 * faults <= characters;
}

namespace {

struct PairScores {
  long cp866 = 0, cp1251 = 0, koi8 = 0;
  bool zeroByte = false;
};

PairScores ScorePairs(std::string_view bytes) {
  const auto admissible = [](const std::array<std::uint8_t, 128>& index, unsigned char a, unsigned char b) {
    // A zero index marks a byte that is no letter in that reading; otherwise the index minus one
    // picks the row and column of a pair table read in rows of 32.
    const unsigned x = index[a - 0x80u];
    const unsigned y = index[b - 0x80u];
    return x != 0 && y != 0 && engine::LetterPairTable[(x - 1) * 32 + (y - 1)] == 1;
  };
  PairScores scores;
  // Bytes are taken as non-overlapping pairs at even offsets; an odd last byte is never scored.
  for (std::size_t u = 0; u < bytes.size() / 2; ++u) {
    const auto a = static_cast<unsigned char>(bytes[2 * u]);
    const auto b = static_cast<unsigned char>(bytes[2 * u + 1]);
    // Scoring stops at the first pair holding a zero, and the counts so far are kept.
    if (a == 0 || b == 0) {
      scores.zeroByte = true;
      return scores;
    }
    // A pair with any ASCII byte counts for no reading: for bytes 61 62 C0 C1, only the second
    // pair is scored.
    if (a < 0x80 || b < 0x80) continue;
    scores.cp866 += admissible(engine::LetterIndex866, a, b);
    scores.cp1251 += admissible(engine::LetterIndex1251, a, b);
    scores.koi8 += admissible(engine::LetterIndexKoi8, a, b);
  }
  return scores;
}

// Whether a word of this Windows-1251 text is a capital followed by one or
// more small letters.
bool HasTitleWord(std::string_view target) {
  const auto isCapital = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0xC0 && byte <= 0xDF) || byte == 0xA8;
  };
  const auto isSmall = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0xE0 || byte == 0xB8;
  };
  std::size_t i = 0;
  while (i < target.size()) {
    std::size_t end = i;
    while (end < target.size() && (isCapital(target[end]) || isSmall(target[end]))) ++end;
    // A word is a maximal run of the letter bytes above: C0 E0 E1 qualifies, while C0 C1 and E0 E1
    // do not.
    if (end - i >= 2 && isCapital(target[i]) &&
        std::all_of(target.begin() + static_cast<std::ptrdiff_t>(i) + 1, target.begin() + static_cast<std::ptrdiff_t>(end),
                    [&](char c) { return isSmall(c); }))
      return true;
    // Skips past the whole run, or one byte when the byte at i is no letter, so the scan always
    // advances.
    i = end == i ? i + 1 : end;
  }
  return false;
}

std::string Leading(const PairScores& scores, std::string_view bytes) {
  const long best = std::max({scores.cp866, scores.cp1251, scores.koi8});
  // The Windows-1251 and KOI8-R tie is settled first, even when CP866 ties with them too.
  if (best == scores.koi8 && best == scores.cp1251) {
    // A tie of the two: the words' letter case read either way decides.
    std::string asKoi8(bytes);
    // asKoi8 is the bytes read as KOI8-R and written as Windows-1251; the bytes themselves are the
    // Windows-1251 reading.
    std::transform(asKoi8.begin(), asKoi8.end(), asKoi8.begin(), Koi8ByteToTarget);
    if (HasTitleWord(bytes) && !HasTitleWord(asKoi8)) return "Win1251";
    if (!HasTitleWord(bytes) && HasTitleWord(asKoi8))
      return std::string("Формат KOI-8 программой не поддерживается"_w1251);
    return std::string("Русского текста слишком мало, чтобы отличить KOI-8 от Windows-1251"_w1251);
  }
  if (best == scores.koi8) return std::string("Формат KOI-8 программой не поддерживается"_w1251);
  // CP866 wins only when it is strictly ahead of both others; a tie with Windows-1251 goes to
  // Windows-1251.
  return best == scores.cp1251 ? "Win1251" : "CP866";
}

}  // namespace

ReferenceScores ReferencePairScores(std::string_view bytes) {
  const PairScores scores = ScorePairs(bytes);
  return {scores.cp866, scores.cp1251, scores.koi8};
}

std::string ReferenceStatistic(std::string_view bytes) {
  const PairScores scores = ScorePairs(bytes);
  if (scores.zeroByte) return std::string("Ошибка: невозможный символ #0"_w1251);
  const long best = std::max({scores.cp866, scores.cp1251, scores.koi8});
  // Fewer pairs than a tenth of the units reads as ASCII: 200 bytes make 100 units, so 9 pairs
  // give ASCII and 10 go on to Leading.
  if (best == 0 || best < static_cast<long>(bytes.size() / 2 / 10)) return "ASCII";
  return Leading(scores, bytes);
}

std::string ReferenceDetect(std::string_view bytes) {
  if (bytes.size() < 8) return std::string("Ошибка: файл слишком малый!"_w1251);
  if (bytes.size() > 512'001) return std::string("Ошибка: файл слишком большой!"_w1251);
  // A size of at least 8 makes bytes[2] readable; EF BB without BF returns the empty string, which
  // ReferenceRun turns into the incomplete-mark reason.
  if (bytes.starts_with("\xEF\xBB")) return bytes[2] == '\xBF' ? "UTF-8" : "";
  if (bytes.starts_with("\xFF\xFE")) return "UTF-16LE";
  if (bytes.starts_with("\xFE\xFF")) return "UTF-16BE";
  // Checks bytes up to the last even length: of 9 bytes, offsets 0 to 7, so an odd last byte may
  // be zero.
  for (std::size_t i = 0; i < bytes.size() / 2 * 2; ++i) {
    if (bytes[i] == '\0') return std::string("Ошибка: невозможный символ #0"_w1251);
  }
  if (ReferenceReadsAsUtf8(bytes)) return "UTF-8";
  return ReferenceStatistic(bytes);
}

std::string ReferenceReading(std::string_view bytes) {
  const std::string detected = ReferenceDetect(bytes);
  if (detected != "ASCII") return detected;
  const PairScores scores = ScorePairs(bytes);
  if (std::max({scores.cp866, scores.cp1251, scores.koi8}) == 0) return detected;
  const std::string leading = Leading(scores, bytes);
  // Pairs below the statistic's tenth still choose the reading; a CP866 leader stays ASCII because
  // ReferenceRun decodes both through the same OEM table.
  return leading == "CP866" ? detected : leading;
}

ReferenceOutcome ReferenceRun(std::string_view bytes) {
  const std::string encoding = ReferenceReading(bytes);
  ReferenceOutcome outcome;
  std::string text;
  // The UTF-16 decoder stops at a zero unit by itself; the other decoders get the bytes already
  // cut at the first NUL.
  if (encoding == "UTF-16LE" || encoding == "UTF-16BE") {
    text = ReferenceUtf16Decode(bytes, outcome.substitutes);
  } else if (encoding == "UTF-8") {
    text = ReferenceUtf8Decode(UpToNul(bytes));
    outcome.substitutes = ReferenceUtf8Substitutes(UpToNul(bytes));
  } else if (encoding == "ASCII" || encoding == "CP866") {
    for (const char byte : UpToNul(bytes)) {
      text += OemByteToTarget(byte);
      if (text.back() == '?' && byte != '?') ++outcome.substitutes;
    }
  } else if (encoding == "Win1251") {
    text = UpToNul(bytes);
  } else {
    // Any other reading is a refusal: the empty string from an incomplete UTF-8 mark gets its own
    // reason, and other verdicts serve as the reason themselves; output stays unset.
    outcome.reason = encoding.empty() ? std::string("Ошибка: файл начинается с неполной метки UTF-8 (EF BB без BF)"_w1251)
                                      : encoding;
  }
  text = UpToNul(text);
  // An empty decoded text also leaves output unset.
  if (text.empty()) return outcome;
  // Every line, as CR LF, a lone CR and a lone LF end them, followed by two
  // spaces; then CR LF.
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // Trace: "a\r\nb\rc" gives "a  b  c  \r\n"; LF followed by CR counts as two line ends, the
    // second giving an empty line of two spaces.
    const std::size_t end = std::min(text.find_first_of("\r\n", i), text.size());
    out.append(text, i, end - i);
    out += "  ";
    i = end;
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
  }
  out += "\r\n";
  outcome.output = std::move(out);
  return outcome;
}

// Keeps only the output; the reason and the substitute count are dropped.
std::optional<std::string> ReferenceConvert(std::string_view bytes) { return ReferenceRun(bytes).output; }

}  // namespace testing_support
