#include "front/pasted_path.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/code_pages.h"

namespace front {
namespace {

constexpr std::string_view WhiteSpace = " \t\n\v\f\r";

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(WhiteSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(WhiteSpace) - first + 1);
}

// A shell's single quotes, as a Linux terminal or file manager copies a name
// with spaces: every quote inside is written '\''. Nothing when the text is
// not one such quoted word.
std::optional<std::string> ShellUnquoted(std::string_view text) {
  constexpr std::string_view QuoteInside = "'\\''";
  if (text.size() < 2 || text.front() != '\'' || text.back() != '\'') return std::nullopt;
  text = text.substr(1, text.size() - 2);
  std::string unquoted;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\'') {
      unquoted += text[i];
    } else if (text.substr(i, QuoteInside.size()) == QuoteInside) {
      unquoted += '\'';
      i += QuoteInside.size() - 1;
    } else {
      return std::nullopt;
    }
  }
  return unquoted;
}

std::string Unquoted(std::string_view text, PathStyle style) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return std::string(text.substr(1, text.size() - 2));
  // A Windows name may begin and end with a quote of its own, and no
  // program there copies a path in single quotes.
  if (style == PathStyle::Posix) {
    if (std::optional<std::string> unquoted = ShellUnquoted(text)) return std::move(*unquoted);
  }
  return std::string(text);
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Consumes `prefix` at the start of `text`, ASCII letters in any case.
bool SkipPrefix(std::string_view& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(text[i]) != prefix[i]) return false;
  }
  text.remove_prefix(prefix.size());
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Decodes the percent escapes of a URI's part. The escaped bytes are UTF-8;
// the characters between them are the field's own, Windows-1251 already. An
// escaped separator belongs to one name, and no local name holds it: decoded
// into the path, it would make folders of a name ("a%2F..%2F..%2Fetc") or
// another server of a host name, so such a part decodes to nothing, as one
// with an escaped NUL, which would end the path early.
std::optional<std::string> PercentDecoded(std::string_view part, PathStyle style) {
  const std::string_view unnamable =
      style == PathStyle::Windows ? std::string_view("/\\\0", 3) : std::string_view("/\0", 2);
  std::string decoded;
  std::string escaped;  // a run of escaped bytes, one UTF-8 text
  const auto flush = [&decoded, &escaped, unnamable] {
    if (escaped.empty()) return true;
    const std::optional<std::string> spelled = Utf8ToTarget(escaped);
    escaped.clear();
    if (!spelled || spelled->find_first_of(unnamable) != std::string::npos) return false;
    decoded += *spelled;
    return true;
  };
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] == '%' && i + 2 < part.size() && HexValue(part[i + 1]) >= 0 && HexValue(part[i + 2]) >= 0) {
      escaped += static_cast<char>(HexValue(part[i + 1]) * 16 + HexValue(part[i + 2]));
      i += 2;
      continue;
    }
    if (!flush()) return std::nullopt;
    decoded += part[i];
  }
  if (!flush()) return std::nullopt;
  return decoded;
}

std::string WithBackslashes(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

}  // namespace

std::optional<std::string> Utf8ToTarget(std::string_view utf8) {
  std::string target;
  target.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    char32_t codePoint = 0;
    std::size_t length = 1;
    // The second byte's range excludes overlong forms, surrogates and code
    // points past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
      codePoint = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      codePoint = lead & 0x1Fu;
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      codePoint = lead & 0x0Fu;
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      codePoint = lead & 0x07u;
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return std::nullopt;
    }
    if (i + length > utf8.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return std::nullopt;
      codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    const char byte = engine::UnicodeToTarget(codePoint);
    if (byte == engine::SubstituteByte && codePoint != U'?') return std::nullopt;
    target += byte;
    i += length;
  }
  return target;
}

std::optional<std::string> LocalPathOfFileUri(std::string_view text, PathStyle style) {
  if (!SkipPrefix(text, "file:")) return std::nullopt;
  std::string host;
  if (text.substr(0, 2) == "//") {
    text.remove_prefix(2);
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view authority = text.substr(0, slash);
    text.remove_prefix(slash);
    std::string_view rest = authority;
    if (!(SkipPrefix(rest, "localhost") && rest.empty())) {
      const std::optional<std::string> name = PercentDecoded(authority, style);
      if (!name) return std::nullopt;
      host = *name;
    }
  } else if (text.empty() || text.front() != '/') {
    return std::nullopt;
  }
  std::optional<std::string> path = PercentDecoded(text, style);
  if (!path) return std::nullopt;
  if (style == PathStyle::Posix) {
    if (!host.empty()) return std::nullopt;  // a file of another computer
    return path;
  }
  if (!host.empty()) return "\\\\" + host + WithBackslashes(*path);
  // "/C:/dir", and the "/C|/dir" of old programs.
  if (path->size() >= 3 && (*path)[0] == '/' && IsLetter((*path)[1]) && ((*path)[2] == ':' || (*path)[2] == '|')) {
    path->erase(0, 1);
    (*path)[1] = ':';
  }
  return WithBackslashes(*path);
}

std::optional<std::string> PastedPath(std::string_view fieldText, const PathHost& host) {
  const std::string_view trimmed = Trimmed(fieldText);
  const std::string unquoted = Unquoted(trimmed, host.style);
  std::vector<std::string> forms = {std::string(fieldText), std::string(trimmed), unquoted};
  if (std::optional<std::string> local = LocalPathOfFileUri(unquoted, host.style)) forms.push_back(std::move(*local));
  if (!host.home.empty() && unquoted.starts_with("~/")) {
    const std::string_view home = host.home.back() == '/' ? std::string_view(host.home).substr(0, host.home.size() - 1)
                                                          : std::string_view(host.home);
    forms.push_back(std::string(home) + unquoted.substr(1));
  }
  for (std::size_t i = 0; i < forms.size(); ++i) {
    // The empty text names no file, and a form the same as one before it
    // has had its answer.
    if (forms[i].empty() || std::find(forms.begin(), forms.begin() + static_cast<std::ptrdiff_t>(i), forms[i]) !=
                                forms.begin() + static_cast<std::ptrdiff_t>(i))
      continue;
    if (host.fileIsPresent(forms[i])) return forms[i];
  }
  return std::nullopt;
}

}  // namespace front
