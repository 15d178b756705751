#include "engine/decoders.h"

#include <new>

#include "engine/code_pages.h"
#include "engine/errors.h"
#include "engine/host_files.h"
#include "engine/text_holders.h"

namespace engine {
namespace {

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";

// Collects the code units of a UTF-16 file's bytes after its mark, up to the
// first U+0000.
std::u16string UnitsAfterMark(const std::string& bytes, bool bigEndian) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t pairs = (bytes.size() - 2) / 2;
  std::u16string units(pairs, u'\0');
  const unsigned high = bigEndian ? 0 : 1;
  for (std::size_t k = 0; k < pairs; ++k) {
    const char16_t unit = static_cast<char16_t>(data[2 + 2 * k + high] << 8 | data[2 + 2 * k + (1 - high)]);
    if (unit == 0) {
      units.resize(k);
      return units;
    }
    units[k] = unit;
  }
  // Half a unit at the end: a little-endian file has its low byte, so it
  // still names a character; a big-endian one has only a high byte.
  if (bytes.size() % 2 == 1 && !bigEndian && data[bytes.size() - 1] != 0) units += static_cast<char16_t>(data[bytes.size() - 1]);
  return units;
}

}  // namespace

std::string DecodeUtf16File(const std::string& path) {
  std::u16string units;
  try {
    const std::string bytes = ReadWholeFile(path);
    if (bytes.size() < 2) return "";
    const bool bigEndian = bytes.compare(0, 2, "\xFE\xFF") == 0;
    const bool littleEndian = bytes.compare(0, 2, "\xFF\xFE") == 0;
    if (!bigEndian && !littleEndian) return "";
    units = UnitsAfterMark(bytes, bigEndian);
  } catch (const std::bad_alloc&) {
    throw EStreamError("Out of memory while expanding memory stream");
  }
  LineList lines;
  lines.AssignText(WideToTarget(units));
  return lines.JoinedText();
}

std::string DecodeUtf8Text(std::string_view text) {
  if (text.starts_with(Utf8Mark)) text.remove_prefix(Utf8Mark.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  const auto& toTarget = BmpToTargetTable();
  std::string out(size, '\0');
  std::size_t written = 0;
  std::size_t i = 0;
  while (i < size) {
    // ASCII and two-byte characters (Cyrillic among them) are nearly all of a
    // Russian text; they share one well-predicted branch, the choice between
    // them being made without one.
    const unsigned char lead = bytes[i];
    const unsigned char next = i + 1 < size ? bytes[i + 1] : 0;
    const bool ascii = lead < 0x80;
    const bool twoByte = lead >= 0xC2 && lead <= 0xDF && (next & 0xC0) == 0x80;
    if (ascii || twoByte) {
      const char twoByteChar = toTarget[(lead & 0x1Fu) << 6 | (next & 0x3Fu)];
      out[written++] = ascii ? static_cast<char>(lead) : twoByteChar;
      i += ascii ? 1 : 2;
      continue;
    }
    // Well-formed sequences as the Unicode standard tables them: the lead
    // fixes the length and the range of the second byte.
    std::size_t trailing = 0;
    char32_t codePoint = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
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
      i += taken;
      continue;
    }
    out[written++] = trailing == 3 ? SubstituteByte : toTarget[codePoint];
    i += taken;
  }
  out.resize(written);
  return out;
}

std::string DecodeOemText(std::string_view text) { return OemToTarget(text); }

}  // namespace engine
