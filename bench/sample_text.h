// Generated Russian prose for the benchmarks: the same text every run, in
// each encoding the program reads.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// Windows-1251 text of exactly `size` bytes: words of Russian letters with
// capitals, punctuation and a CR LF every 60 to 80 characters.
std::string RussianText1251(std::size_t size);

// The same text in other encodings; lengths differ from `size`.
std::string ToUtf8(const std::string& text1251, bool withMark);
std::string ToUtf16Le(const std::string& text1251);
std::string ToCp866(const std::string& text1251);

}  // namespace bench
