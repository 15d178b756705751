// File: engine/decoders.h
//
// Turn an input file's text into Windows-1251, the target code page, once its
// encoding is known. The conversion run calls at most one of them a run; a
// Windows-1251 file needs none. Each returns a new byte string, and the empty
// text when there is nothing to decode, which the run reports as a format it
// does not know. Characters that Windows-1251 lacks become '?'.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// Reads a UTF-16 file and returns its text with every line break (CR, LF or
// CR LF) as CR LF and, unless empty, a CR LF at its end. The byte order comes
// from the file's own mark (FF FE little-endian, FE FF big-endian); a file
// under 2 bytes or without a mark gives "". The text ends before the first
// U+0000. An odd last byte is the low half of one more unit in a
// little-endian file and is dropped in a big-endian one. Throws EFOpenError
// "Cannot open file <path>", EReadError "Stream read error", and EStreamError
// "Out of memory while expanding memory stream" when the file does not fit in
// memory.
std::string DecodeUtf16File(const std::string& path);

// The same for a UTF-16 file's bytes already read, mark included; throws
// only the out-of-memory EStreamError.
std::string DecodeUtf16Text(std::string_view fileBytes);

// The same, setting `substitutes` to how many characters became '?'.
std::string DecodeUtf16Text(std::string_view fileBytes, std::size_t& substitutes);

// Decodes UTF-8 text, dropping a leading EF BB BF when there is one. A
// character beyond U+FFFF gives one '?'; every ill-formed sequence gives one
// '?' per maximal ill-formed subpart (the Unicode standard's practice) and
// decoding goes on, so nothing after a bad byte is lost. Raises nothing.
std::string DecodeUtf8Text(std::string_view text);

// The same, where the text lies, for a caller that has no more use for the
// UTF-8 bytes: the decoded text is never longer. Returns how many '?' it
// wrote for characters that Windows-1251 lacks and for ill-formed subparts.
std::size_t DecodeUtf8InPlace(std::string& text);

// Converts CP866 text byte for byte; the result has the input's length.
// Raises nothing.
std::string DecodeOemText(std::string_view text);

}  // namespace engine
