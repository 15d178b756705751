/*
 * Builds random input files from a SeededNumbers stream. A text of code points is first assembled
 * from word and symbol pieces. It is then encoded as UTF-8, as UTF-16 with a byte-order mark or
 * through a single-byte code page, or it is replaced by raw bytes. Sometimes the result is cut
 * short or given a stray byte sequence. All choices are drawn from numbers in a fixed order, so
 * adding or moving one draw changes what every later draw yields.
 */
#include "tests/support/random_texts.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "tests/support/single_byte.h"

namespace testing_support {
namespace {

// Encodes by range with no surrogate check: ё, U+0451, is below 0x800 and gives 0xC0|0x11 = 0xD1,
// then 0x80|0x11 = 0x91.
std::string Utf8Of(const std::u32string& text) {
  std::string out;
  for (const char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Utf16Of(const std::u32string& text, bool bigEndian) {
  // The byte-order mark comes first; each 16-bit unit is then written high byte first for
  // big-endian, low byte first otherwise.
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  const auto put = [&](char32_t unit) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  };
  for (const char32_t c : text) {
    if (c < 0x10000) {
      put(c);
    } else {
      // Code points above 0xFFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
      // 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

// A single-byte code page; what it lacks becomes a look-alike or '?'.
std::string SingleByteOf(const std::u32string& text, const char* codePage) {
  return testing_support::ToSingleByte(Utf8Of(text), codePage);
}

// Text made of the pieces of Russian prose, and of what trips decoders up.
std::u32string RandomText(SeededNumbers& numbers, std::size_t length) {
  static const std::u32string words[] = {
      U"группа", U"не", U"существует", U"Привет", U"мир", U"как", U"дела", U"ёлка", U"Ёжик", U"съезд", U"объём",
      U"щётка", U"Москва", U"и", U"в", U"это", U"только", U"хорошо", U"Юрий", U"Эхо", U"ЯБЛОКО", U"ФЁДОР"};
  static const std::u32string others[] = {
      U"\r\n", U"\n", U"\r", U"\n\r", U"\r\r\n", U"\r\n\r\n", U", ", U". ", U" — ", U"«", U"»", U"№", U"€", U"\t",
      U"é", U"中文", U"😀", U"Ґґ", U"Ѐ", U"\u0098", U"\u00A0", U"ü"};
  std::u32string text;
  // ASCII of any length first, so that the first Russian letter falls
  // anywhere in the decoders' blocks.
  const std::size_t ascii = numbers.Next(70);
  for (std::size_t i = 0; i < ascii; ++i) text += static_cast<char32_t>('a' + numbers.Next(26));
  // length counts code points, the ASCII prefix included; the last piece may run past it, so the
  // text is never shorter.
  while (text.size() < length) {
    const std::uint32_t pick = numbers.Next(10);
    // Values below 6 add a word and a space, 6 to 8 a piece from others with no space, and the
    // rest a run of capital Latin letters, possibly empty.
    if (pick < 6) {
      text += words[numbers.Next(std::size(words))];
      text += U' ';
    } else if (pick < 9) {
      text += others[numbers.Next(std::size(others))];
    } else {
      for (std::uint32_t i = numbers.Next(40); i > 0; --i) text += static_cast<char32_t>('A' + numbers.Next(26));
    }
  }
  return text;
}

// Source code or English prose with a Russian word now and then, too few
// for a tenth of the units to be letter pairs.
std::u32string MostlyLatinText(SeededNumbers& numbers, std::size_t length) {
  static const std::u32string latin[] = {U"// TODO: ", U"return ", U"zero", U"before the program exits", U"int i = 0;",
                                         U"rename to ", U"\r\n", U"\n", U", then ", U"the ", U"value"};
  static const std::u32string russian[] = {U"запись", U"Привет", U"мир", U"ёлка", U"съезд", U"группа", U"и"};
  std::u32string text;
  while (text.size() < length) {
    // A Russian word comes only when Next(12) is 0; every piece is followed by a space.
    if (numbers.Next(12) == 0) {
      text += russian[numbers.Next(std::size(russian))];
      text += U' ';
    } else {
      text += latin[numbers.Next(std::size(latin))];
      text += U' ';
    }
  }
  return text;
}

}  // namespace

std::string RandomTextFile(SeededNumbers& numbers) {
  // Counted in code points; the default case below uses it as a byte count instead.
  const std::size_t length = numbers.Next(20) == 0 ? 2'000 + numbers.Next(40'000) : 2 + numbers.Next(300);
  const std::u32string text = numbers.Next(4) == 0 ? MostlyLatinText(numbers, length) : RandomText(numbers, length);
  std::string bytes;
  switch (numbers.Next(9)) {
    case 0: bytes = "\xEF\xBB\xBF" + Utf8Of(text); break;
    // Two of the switch values give plain UTF-8 without a mark.
    case 1: case 2: bytes = Utf8Of(text); break;
    case 3: bytes = Utf16Of(text, false); break;
    case 4: bytes = Utf16Of(text, true); break;
    case 5: bytes = SingleByteOf(text, "CP1251"); break;
    case 6: bytes = SingleByteOf(text, "CP866"); break;
    case 7: bytes = SingleByteOf(text, "KOI8-R"); break;
    default:
      // The text drawn above is discarded; the file is `length` raw bytes.
      for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>(numbers.Next(256));
  }
  // Keeps Next(size)+1 bytes, from 1 up to the full size, so a cut never empties the file but may
  // land mid-character.
  if (numbers.Next(4) == 0 && !bytes.empty()) bytes.resize(numbers.Next(static_cast<std::uint32_t>(bytes.size())) + 1);
  if (numbers.Next(4) == 0) {
    static const std::string faults[] = {"\xFF", "\x80", "\xD0", "\xE2\x84", "\xC0\xAF", "\xED\xA0\x80", "\0"};
    // The position may equal the size, which appends the bytes at the end.
    const auto at = numbers.Next(static_cast<std::uint32_t>(bytes.size()) + 1);
    bytes.insert(at, faults[numbers.Next(std::size(faults))]);
  }
  return bytes;
}

}  // namespace testing_support
