// The conversion's rules written out the plain way, a byte or a character at
// a time, with no fast path and nothing done in place: the oracle that the
// engine's detection, decoders and whole runs are held to. Texts given and
// returned are byte strings; results are Windows-1251, as the engine's.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace testing_support {

// UTF-8 decoded as the Unicode standard tables well-formed sequences: a
// leading mark dropped, one '?' for each character beyond U+FFFF and for each
// maximal ill-formed subpart (a sequence cut short by the end included).
std::string ReferenceUtf8Decode(std::string_view text);

// Whether bytes without a mark read as UTF-8: at least one well-formed
// character beyond ASCII, and at most one ill-formed maximal subpart per ten
// of them, a sequence cut short by the end of the text not counted.
bool ReferenceReadsAsUtf8(std::string_view text);

// The letter-pair statistic counted from the published tables, and its
// verdict: "ASCII", the KOI-8 refusal, "Win1251" or "CP866"; the zero-byte
// reason when a unit holds a zero byte. A tie of Windows-1251 and KOI8-R goes
// to the one under which some word is a capital and small letters, when the
// other has no such word; otherwise it is refused as too little text.
std::string ReferenceStatistic(std::string_view bytes);

// How many units each reading counts as admissible letter pairs, up to the
// first unit with a zero byte.
struct ReferenceScores {
  long cp866 = 0, cp1251 = 0, koi8 = 0;
};
ReferenceScores ReferencePairScores(std::string_view bytes);

// The detection of a whole file's bytes: sizes, marks, the zero byte, UTF-8,
// the statistic, in that order.
std::string ReferenceDetect(std::string_view bytes);

// How many '?' ReferenceUtf8Decode writes for characters that Windows-1251
// lacks and for ill-formed subparts.
std::size_t ReferenceUtf8Substitutes(std::string_view text);

// The reading a run decodes by: ReferenceDetect, except for "ASCII" bytes in
// which the statistic counted a pair: then the reading with most pairs, ties
// going as the statistic's do, KOI8-R giving the KOI-8 refusal and CP866
// staying "ASCII".
std::string ReferenceReading(std::string_view bytes);

struct ReferenceOutcome {
  // What the run writes, or nothing when it refuses the file as an unknown
  // format.
  std::optional<std::string> output;
  // A refusal's reason, the second line of its message; empty when none.
  std::string reason;
  // Characters of the written text that became '?' for want of a
  // counterpart, ill-formed UTF-8 included.
  std::size_t substitutes = 0;
};

// What a run does with a file of these bytes.
ReferenceOutcome ReferenceRun(std::string_view bytes);

// What a run writes for a file of these bytes, or nothing when it refuses
// the file as an unknown format.
std::optional<std::string> ReferenceConvert(std::string_view bytes);

}  // namespace testing_support
