// File: engine/code_pages.h
//
// The two single-byte code pages the program deals in, and the conversions
// between them and Unicode. Windows-1251 is the target code page: every text
// after decoding, every path and every message of the engine is held in it,
// one byte a character. CP866 is the DOS code page that old Russian texts use.
//
// None of these conversions fails: a character that Windows-1251 lacks becomes
// the question mark (no look-alike "best fit"), so a substitute cannot be told
// apart from a question mark that was in the text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// The byte every conversion writes for a character that Windows-1251 lacks.
inline constexpr char SubstituteByte = '?';

// The Unicode characters of bytes 0x80..0xFF, indexed by byte - 0x80, from the
// published Windows-1251 and CP866 mappings. 0 marks a byte without a
// character (only 0x98 of Windows-1251). Bytes 0x00..0x7F are ASCII in both.
inline constexpr std::array<char16_t, 128> Cp1251HighHalf = {
    // 0x80
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    // 0x90
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    // 0xA0
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    // 0xB0
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    // 0xC0
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    // 0xD0
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    // 0xE0
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    // 0xF0
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

inline constexpr std::array<char16_t, 128> Cp866HighHalf = {
    // 0x80
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    // 0x90
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    // 0xA0
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    // 0xB0
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // 0xD0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    // 0xF0
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// Returns the Windows-1251 byte of a Unicode code point, or SubstituteByte.
constexpr char UnicodeToTarget(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<char>(codePoint);
  // The 64 letters А..я are the whole upper quarter, in alphabetical order.
  if (codePoint >= 0x0410 && codePoint <= 0x044F)
    return static_cast<char>(0xC0 + (codePoint - 0x0410));
  for (std::size_t i = 0; i < 0x40; ++i) {
    if (Cp1251HighHalf[i] == codePoint) return static_cast<char>(0x80 + i);
  }
  return SubstituteByte;
}

// The halves of a UTF-16 surrogate pair, which together name one character
// beyond the Basic Multilingual Plane.
constexpr bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// UnicodeToTarget of every character of the Basic Multilingual Plane, as a
// table built on first use, for the loops that convert a character at a time.
const std::array<char, 65536>& BmpToTargetTable();

// Converts UTF-16 code units to Windows-1251, one byte a unit. A valid
// surrogate pair (a character beyond the BMP, none of which Windows-1251 has)
// gives one SubstituteByte, as does an unpaired surrogate. U+0000 gives a NUL.
std::string WideToTarget(std::u16string_view units);

// Converts CP866 bytes to Windows-1251, byte for byte; the result has the
// input's length. The box-drawing characters and the CP866 signs that
// Windows-1251 lacks become SubstituteByte.
std::string OemToTarget(std::string_view oemText);

// The same, where the text lies, for a caller that has no more use for the
// CP866 bytes. Returns how many characters became SubstituteByte.
std::size_t OemToTargetInPlace(std::string& text);

// Converts Windows-1251 text to UTF-8 for the host: file names for the
// operating system, messages for a terminal. The byte 0x98, which has no
// character, becomes U+FFFD.
std::string TargetToUtf8(std::string_view text);

// A Windows-1251 string made at compile time from a UTF-8 literal, so that the
// Russian texts stay readable in the source and cost nothing at run time:
//   constexpr std::string_view Greeting = "Привет"_w1251;
template <std::size_t N>
struct TargetLiteral {
  char bytes[N] = {};
  std::size_t size = 0;

  consteval TargetLiteral(const char (&utf8)[N]) {  // NOLINT: implicit by design
    for (std::size_t i = 0; i + 1 < N;) {
      const auto lead = static_cast<unsigned char>(utf8[i]);
      char32_t codePoint = 0;
      std::size_t length = 0;
      if (lead < 0x80) {
        codePoint = lead;
        length = 1;
      } else if ((lead & 0xE0) == 0xC0) {
        codePoint = lead & 0x1Fu;
        length = 2;
      } else if ((lead & 0xF0) == 0xE0) {
        codePoint = lead & 0x0Fu;
        length = 3;
      } else {
        throw "only characters of the Basic Multilingual Plane belong in texts";
      }
      for (std::size_t k = 1; k < length; ++k)
        codePoint = (codePoint << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
      const char byte = UnicodeToTarget(codePoint);
      if (byte == SubstituteByte && codePoint != '?')
        throw "the text holds a character that Windows-1251 lacks";
      bytes[size++] = byte;
      i += length;
    }
  }

  constexpr std::string_view View() const { return {bytes, size}; }
};

template <TargetLiteral Text>
constexpr std::string_view operator""_w1251() {
  return Text.View();
}

}  // namespace engine
