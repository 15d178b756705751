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

// Whether the break at `at` ends a line by itself rather than as half of a
// CR LF: a CR not followed by LF, an LF not preceded by CR.
bool IsLoneBreak(const char* begin, const char* at, const char* end) {
  if (*at == '\r') return at + 1 == end || at[1] != '\n';
  if (*at == '\n') return at == begin || at[-1] != '\r';
  return false;
}

// The first lone CR or LF of [from, end), or end; `begin` is where the text
// starts, for the byte before `from`. Texts break their lines with CR LF far
// more often than not, and those pairs stay as they are, so what lies between
// two lone breaks is copied in one piece.
const char* FindLoneBreak(const char* begin, const char* from, const char* end) {
  const char* p = from;
  if (p == begin && p != end) {
    if (IsLoneBreak(begin, p, end)) return p;
    ++p;
  }
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  // Each byte is compared with its neighbours loaded one byte either side.
  for (; end - p >= 17; p += 16) {
    const auto load = [](const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    const __m128i block = load(p);
    const __m128i loneCr = _mm_andnot_si128(_mm_cmpeq_epi8(load(p + 1), lf), _mm_cmpeq_epi8(block, cr));
    const __m128i loneLf = _mm_andnot_si128(_mm_cmpeq_epi8(load(p - 1), cr), _mm_cmpeq_epi8(block, lf));
    const int hits = _mm_movemask_epi8(_mm_or_si128(loneCr, loneLf));
    if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
  }
#endif
  for (; p != end; ++p) {
    if (IsLoneBreak(begin, p, end)) return p;
  }
  return end;
}

// Writes `text` into `out` with every line break made CR LF: CR LF stays, a
// lone CR or LF becomes CR LF. Both holders count line breaks by this one rule.
void AppendWithCrLf(std::string_view text, std::string& out) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  for (const char* p = begin; p != end;) {
    const char* lone = FindLoneBreak(begin, p, end);
    out.append(p, lone);
    if (lone == end) break;
    out += "\r\n";
    p = lone + 1;
  }
}

bool HoldsLoneBreak(std::string_view text) {
  const char* const end = text.data() + text.size();
  return FindLoneBreak(text.data(), text.data(), end) != end;
}

bool EndsWithBreak(std::string_view text) { return !text.empty() && (text.back() == '\r' || text.back() == '\n'); }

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
  AppendWithCrLf(text, out);
  if (!text.empty() && !EndsWithBreak(text)) out += "\r\n";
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

void LineList::LoadRaw(const std::string& path) { AdoptText(ReadWholeFile(path)); }

void LineList::AdoptText(std::string&& bytes) {
  bytes.resize(UpToFirstNul(bytes).size());
  if (HoldsLoneBreak(bytes)) {
    AssignText(bytes);
    return;
  }
  // Already joined as the list joins: kept as read, without a copy.
  if (!bytes.empty() && !EndsWithBreak(bytes)) bytes += "\r\n";
  joined_ = std::move(bytes);
  linesCut_ = false;
}

void LineList::SaveRaw(const std::string& path) const { WriteNewFile(path, joined_); }

void TextBuffer::ReplaceText(std::string_view text) { text_ = UpToFirstNul(text); }

void TextBuffer::AdoptText(std::string&& text) {
  text.resize(UpToFirstNul(text).size());
  text_ = std::move(text);
}

void TextBuffer::LoadNormalized(const std::string& path) { AdoptNormalized(ReadWholeFile(path)); }

void TextBuffer::AdoptNormalized(std::string&& bytes) {
  bytes.resize(UpToFirstNul(bytes).size());
  // A text that breaks its lines with CR LF only is already what it must
  // become, and is kept as read.
  if (!HoldsLoneBreak(bytes)) {
    text_ = std::move(bytes);
    return;
  }
  try {
    std::string normalized;
    normalized.reserve(RoomFor(bytes));
    AppendWithCrLf(bytes, normalized);
    text_ = std::move(normalized);
  } catch (const std::bad_alloc&) {
    throw EInvalidOperation("Text exceeds memo capacity", FailureCause::Found(FailureCause::Kind::OutOfMemory));
  }
}

}  // namespace engine
