#include "engine/text_holders.h"

#include <cstring>
#include <functional>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/errors.h"
#include "engine/host_files.h"

namespace engine {
namespace {

std::string_view UpToFirstNul(std::string_view text) {
  const void* nul = std::memchr(text.data(), '\0', text.size());
  return nul == nullptr ? text : text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
}

// The first CR or LF in [first, last), or last. Lines run to some 70 bytes,
// so the search is what the text holders spend their time on.
const char* FindLineBreak(const char* first, const char* last) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; last - first >= 16; first += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
    if (hits != 0) return first + __builtin_ctz(static_cast<unsigned>(hits));
  }
#endif
  for (; first != last; ++first) {
    if (*first == '\r' || *first == '\n') return first;
  }
  return last;
}

// Writes `text` into `out` with every line break made CR LF: CR LF stays, a
// lone CR or LF becomes CR LF. Both holders count line breaks by this one rule.
// Returns whether the text ends with a break.
bool AppendWithCrLf(std::string_view text, std::string& out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  bool endsWithBreak = false;
  while (p != end) {
    const char* lineEnd = FindLineBreak(p, end);
    out.append(p, lineEnd);
    if (lineEnd == end) return false;
    out += "\r\n";
    p = lineEnd;
    if (*p == '\r') ++p;
    if (p != end && *p == '\n') ++p;
    endsWithBreak = true;
  }
  return endsWithBreak;
}

// Room for the text and a few breaks that grow from one byte to two; more
// grows the string as usual.
std::size_t RoomFor(std::string_view text) { return text.size() + text.size() / 16 + 2; }

}  // namespace

void LineList::AssignText(std::string_view text) {
  text = UpToFirstNul(text);
  const std::less_equal<const char*> notAfter;
  const bool aliased = notAfter(joined_.data(), text.data()) && notAfter(text.data(), joined_.data() + joined_.size());
  std::string fresh;
  // Reuse the list's own buffer: a run assigns texts of the same length twice.
  std::string& out = aliased ? fresh : joined_;
  out.clear();
  out.reserve(RoomFor(text));
  if (!AppendWithCrLf(text, out) && !text.empty()) out += "\r\n";
  if (aliased) joined_ = std::move(fresh);
  linesCut_ = false;
}

const std::vector<std::string>& LineList::Lines() const {
  if (!linesCut_) {
    lines_.clear();
    for (std::size_t start = 0; start < joined_.size();) {
      const std::size_t end = joined_.find("\r\n", start);
      lines_.emplace_back(joined_, start, end - start);
      start = end + 2;
    }
    linesCut_ = true;
  }
  return lines_;
}

void LineList::LoadRaw(const std::string& path) { AssignText(ReadWholeFile(path)); }

void LineList::SaveRaw(const std::string& path) const { WriteNewFile(path, joined_); }

void TextBuffer::ReplaceText(std::string_view text) { text_ = UpToFirstNul(text); }

void TextBuffer::LoadNormalized(const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  const std::string_view raw = UpToFirstNul(bytes);
  try {
    std::string normalized;
    normalized.reserve(RoomFor(raw));
    AppendWithCrLf(raw, normalized);
    text_ = std::move(normalized);
  } catch (const std::bad_alloc&) {
    throw EInvalidOperation("Text exceeds memo capacity");
  }
}

}  // namespace engine
