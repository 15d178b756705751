#include "cli/status_line.h"

#include <algorithm>
#include <ostream>
#include <string_view>

#include "engine/code_pages.h"

namespace cli {
namespace {

using engine::operator""_w1251;

constexpr std::string_view Done = "Готово "_w1251;
constexpr std::string_view Of = " из "_w1251;

}  // namespace

StatusLine::StatusLine(std::ostream& err, std::size_t columns, bool enabled)
    : err_(err), columns_(std::max<std::size_t>(columns, 2)), enabled_(enabled) {}

void StatusLine::Show(std::size_t done, std::size_t total, const std::string& file) {
  if (!enabled_) return;
  const std::string text = engine::TargetToUtf8(Done) + std::to_string(done) + engine::TargetToUtf8(Of) +
                           std::to_string(total) + ": " + file;
  // A line longer than the terminal would wrap, and "\r" would then go back
  // to the start of the last row only.
  err_ << '\r' << FitColumns(text) << "\x1b[K" << std::flush;
  shown_ = true;
}

void StatusLine::Clear() {
  if (!shown_) return;
  err_ << "\r\x1b[K" << std::flush;
  shown_ = false;
}

// The longest prefix of whole UTF-8 characters that leaves the last column
// free, one column a character.
std::string StatusLine::FitColumns(const std::string& text) const {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts && ++characters == columns_) return text.substr(0, i);
  }
  return text;
}

}  // namespace cli
