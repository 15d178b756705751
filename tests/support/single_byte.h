// UTF-8 text in a single-byte code page ("CP1251", "CP866", "KOI8-R"), for
// tests that need Russian text in each: a sign that the code page lacks
// becomes a look-alike, or '?' when there is none. Made by the host's own
// conversions (glibc's iconv, Windows' code pages), not the engine's.
#pragma once

#include <string>

namespace testing_support {

std::string ToSingleByte(const std::string& utf8, const char* codePage);

}  // namespace testing_support
