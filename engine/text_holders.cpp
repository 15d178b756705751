#include "engine/text_holders.h"

#include <algorithm>
#include <new>

#include "engine/errors.h"
#include "engine/host_files.h"

namespace engine {
namespace {

std::string_view UpToFirstNul(std::string_view text) {
  return text.substr(0, std::min(text.find('\0'), text.size()));
}

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

void LineList::AssignText(std::string_view text) {
  lines_.clear();
  text = UpToFirstNul(text);
  std::size_t p = 0;
  while (p < text.size()) {
    const auto breakAt = std::find_if(text.begin() + static_cast<std::ptrdiff_t>(p), text.end(), IsLineBreak);
    const auto end = static_cast<std::size_t>(breakAt - text.begin());
    lines_.emplace_back(text.substr(p, end - p));
    p = end;
    if (p < text.size() && text[p] == '\r') ++p;
    if (p < text.size() && text[p] == '\n') ++p;
  }
}

std::string LineList::JoinedText() const {
  std::size_t total = 0;
  for (const auto& line : lines_) total += line.size() + 2;
  std::string joined;
  joined.reserve(total);
  for (const auto& line : lines_) {
    joined += line;
    joined += "\r\n";
  }
  return joined;
}

void LineList::LoadRaw(const std::string& path) { AssignText(ReadWholeFile(path)); }

void LineList::SaveRaw(const std::string& path) const { WriteNewFile(path, JoinedText()); }

void TextBuffer::ReplaceText(std::string_view text) { text_ = UpToFirstNul(text); }

void TextBuffer::LoadNormalized(const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  const std::string_view raw = UpToFirstNul(bytes);
  try {
    std::string normalized;
    normalized.reserve(raw.size() + static_cast<std::size_t>(std::count_if(raw.begin(), raw.end(), IsLineBreak)));
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const char c = raw[i];
      if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
        normalized += "\r\n";
        ++i;
      } else if (IsLineBreak(c)) {
        normalized += "\r\n";
      } else {
        normalized += c;
      }
    }
    text_ = std::move(normalized);
  } catch (const std::bad_alloc&) {
    throw EInvalidOperation("Text exceeds memo capacity");
  }
}

}  // namespace engine
