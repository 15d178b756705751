#include "engine/code_pages.h"

namespace engine {
namespace {

constexpr std::array<char, 128> MakeOemHighHalfToTarget() {
  std::array<char, 128> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = UnicodeToTarget(Cp866HighHalf[i]);
  return table;
}

constexpr std::array<char, 128> OemHighHalfToTarget = MakeOemHighHalfToTarget();

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace

std::string WideToTarget(std::u16string_view units) {
  std::string out(units.size(), '\0');
  std::size_t written = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (IsHighSurrogate(unit) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      out[written++] = SubstituteByte;
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      out[written++] = SubstituteByte;
    } else {
      out[written++] = UnicodeToTarget(unit);
    }
  }
  out.resize(written);
  return out;
}

std::string OemToTarget(std::string_view oemText) {
  std::string out(oemText);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) c = OemHighHalfToTarget[byte - 0x80u];
  }
  return out;
}

std::string TargetToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      const char16_t unit = Cp1251HighHalf[byte - 0x80u];
      AppendUtf8(out, unit != 0 ? unit : char32_t{0xFFFD});
    }
  }
  return out;
}

}  // namespace engine
