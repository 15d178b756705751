// The small texts the command-line tests convert, byte for byte.
#pragma once

#include <string>

namespace testing_support {

// «Привет» CR LF «мир» in Windows-1251, and what the conversion makes of it.
inline const std::string Win1251Text = "\xCF\xF0\xE8\xE2\xE5\xF2\r\n\xEC\xE8\xF0";
inline const std::string ConvertedText = "\xCF\xF0\xE8\xE2\xE5\xF2  \xEC\xE8\xF0  \r\n";
// The same text in UTF-8 behind its byte-order mark.
inline const std::string Utf8Text =
    "\xEF\xBB\xBF\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n\xD0\xBC\xD0\xB8\xD1\x80";
// «Привет, мир! Как дела?» in KOI8-R, which is refused.
inline const std::string Koi8Text = "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2! \xEB\xC1\xCB \xC4\xC5\xCC\xC1?";

}  // namespace testing_support
