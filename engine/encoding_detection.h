// File: engine/encoding_detection.h
//
// Works out which encoding a Russian text file is in, before anything is
// converted. Three byte-order marks are recognised (UTF-8, UTF-16LE,
// UTF-16BE). A file without a mark is read as two-byte units, and every unit
// whose bytes are both 0x80 or above is tried as a pair of Russian letters
// under CP866, Windows-1251 and KOI8-R; the reading under which most units are
// admissible letter pairs wins. Hardly any such pair makes the file "ASCII".
// Text without a mark that reads as UTF-8 is "UTF-8".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/code_pages.h"

namespace engine {

// The largest file examined: 256,000 two-byte units and an odd last byte.
inline constexpr std::uint64_t MaxFileSize = 512'001;

// Classifies the file at `path` (a Windows-1251 path). Returns exactly one of,
// in the order decided:
//   "Ошибка: не открыть файл!"                    cannot be opened, or no regular file
//   "Ошибка: файл слишком малый!"                 under 8 bytes
//   "Ошибка: файл слишком большой!"               over 512,001 bytes
//   "UTF-8"                                       begins EF BB BF
//   ""                                            begins EF BB, third byte not BF
//   "UTF-16LE"                                    begins FF FE
//   "UTF-16BE"                                    begins FE FF
//   "Ошибка: невозможный символ #0"               no mark; a zero byte in a unit
//   "UTF-8"                                       no mark; reads as UTF-8: at least one
//                                                 well-formed multi-byte character, and
//                                                 at most one ill-formed subpart per ten
//                                                 of them (a sequence cut short by the
//                                                 end of the file is no fault)
//   "ASCII"                                       best score 0 or below units / 10
//   "Формат KOI-8 программой не поддерживается"   KOI8-R scores best, or ties with
//                                                 CP866 alone; or ties with Windows-1251
//                                                 and letter case speaks for KOI8-R
//   Koi8Or1251Text                                KOI8-R and Windows-1251 tie for the
//                                                 best score, and letter case does not
//                                                 settle it
//   "Win1251"                                     Windows-1251 scores best, or ties with
//                                                 KOI8-R and letter case speaks for it
//   "CP866"                                       CP866 scores best
// Letter case speaks for a reading when some word of the text is a capital
// followed by small letters read that way, and none is read the other way.
// Russian texts are Windows-1251 bytes. Reads a file within the limits whole
// (half a megabyte at most) and keeps nothing between calls. Throws
// EInOutError when reading fails after the open (the file shrank, the device
// failed); the file is closed first.
std::string DetectEncoding(const std::string& path);

// The same for a whole file's bytes already read, which are all it looks
// at: every result but the first.
std::string DetectEncodingOf(std::string_view text);

// The result a conversion decodes a file's bytes by: DetectEncodingOf's,
// but for an "ASCII" text in which the statistic counted an admissible pair.
// A mostly Latin text (source code, English with Russian comments or names)
// has too few pairs to pass a tenth of its units, yet its Russian words are
// in one code page all the same: the reading that leads, in the verdict's
// own order on a tie, decides. KOI8-R leading gives the KOI-8 refusal,
// Windows-1251 leading "Win1251", a tie of the two what the verdict makes of
// one; CP866 leading, and no pair at all, leave it "ASCII", which is read as
// CP866.
std::string ConversionReadingOf(std::string_view text);

// The reason text for a tie of KOI8-R and Windows-1251 that letter case
// does not settle: a short text in one case alone reads as either, and
// saying it is KOI-8 would claim what is not known.
inline constexpr std::string_view Koi8Or1251Text =
    "Русского текста слишком мало, чтобы отличить KOI-8 от Windows-1251"_w1251;

// The reason text for a file that cannot be opened for reading.
inline constexpr std::string_view CannotOpenText = "Ошибка: не открыть файл!"_w1251;

// The reason text for a file over MaxFileSize, which the conversion gives
// without reading it.
inline constexpr std::string_view TooBigText = "Ошибка: файл слишком большой!"_w1251;

// Letter numbers 1..32 (а..я without ё, capitals as small letters; 0 for any
// other byte) of bytes 0x80..0xFF, indexed by byte - 0x80, from the published
// CP866, Windows-1251 and KOI8-R code charts. Ё and ё stay 0 in all three.
inline constexpr std::array<std::uint8_t, 128> LetterIndex866 = {
    // 0x80
     1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15, 16,
    // 0x90
    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
    // 0xA0
     1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15, 16,
    // 0xB0
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    // 0xC0
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    // 0xD0
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    // 0xE0
    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
    // 0xF0
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
};

inline constexpr std::array<std::uint8_t, 128> LetterIndex1251 = {
    // 0x80
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    // 0x90
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    // 0xA0
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    // 0xB0
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    // 0xC0
     1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15, 16,
    // 0xD0
    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
    // 0xE0
     1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15, 16,
    // 0xF0
    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
};

// KOI8-R orders its letters after the Latin alphabet (ю а б ц д е ф г ...),
// small letters at 0xC0 and capitals at 0xE0.
inline constexpr std::array<std::uint8_t, 128> LetterIndexKoi8 = {
    // 0x80
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    // 0x90
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    // 0xA0
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    // 0xB0
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    // 0xC0
    31,  1,  2, 23,  5,  6, 21,  4, 22,  9, 10, 11, 12, 13, 14, 15,
    // 0xD0
    16, 32, 17, 18, 19, 20,  7,  3, 29, 28,  8, 25, 30, 26, 24, 27,
    // 0xE0
    31,  1,  2, 23,  5,  6, 21,  4, 22,  9, 10, 11, 12, 13, 14, 15,
    // 0xF0
    16, 32, 17, 18, 19, 20,  7,  3, 29, 28,  8, 25, 30, 26, 24, 27,
};

// 1 where the second letter may follow the first in Russian text, at index
// (first - 1) * 32 + (second - 1). One row per first letter, columns а..я.
// 708 of the 1,024 pairs are admissible.
inline constexpr std::array<std::uint8_t, 1024> LetterPairTable = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1,  // а
    1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1,  // б
    1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1,  // в
    1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0,  // г
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1,  // д
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1,  // е
    1, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0,  // ж
    1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1,  // з
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1,  // и
    0, 0, 0, 1, 1, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1,  // й
    1, 0, 1, 0, 0, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0,  // к
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 0, 1, 1, 1, 0, 1, 1, 0, 1, 1,  // л
    1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1,  // м
    1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1,  // н
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1,  // о
    1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1,  // п
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1,  // р
    1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // с
    1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // т
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1,  // у
    1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0,  // ф
    1, 0, 1, 1, 1, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0,  // х
    1, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,  // ц
    1, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,  // ч
    1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0,  // ш
    1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,  // щ
    0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1,  // ъ
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1,  // ы
    0, 1, 1, 1, 1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 1,  // ь
    0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // э
    0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0,  // ю
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1,  // я
};

}  // namespace engine
