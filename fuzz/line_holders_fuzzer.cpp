// The line holders on any bytes: no line holds CR, LF or NUL, the joined text
// is the input cut at its first NUL with every break as CR LF and one at the
// end, and a second round trip changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/text_holders.h"
#include "fuzz/fuzz_support.h"

namespace {

// The documented join of AssignText's lines, worked out on its own: cut at the
// first NUL, CR LF / lone CR / lone LF each written as CR LF, then a closing
// CR LF unless the text is empty or already ends with a break.
std::string ExpectedJoin(std::string_view text) {
  text = text.substr(0, text.find('\0') == std::string_view::npos ? text.size() : text.find('\0'));
  std::string joined;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      joined += "\r\n";
      ++i;
    } else if (text[i] == '\r' || text[i] == '\n') {
      joined += "\r\n";
    } else {
      joined += text[i];
    }
  }
  if (!text.empty() && text.back() != '\r' && text.back() != '\n') joined += "\r\n";
  return joined;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz_support::AsText(data, size);

  engine::LineList list;
  list.AssignText(text);
  for (const std::string& line : list.Lines()) FUZZ_CHECK(line.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);

  const std::string joined = list.JoinedText();
  FUZZ_CHECK(joined.empty() == list.Lines().empty());
  FUZZ_CHECK(joined.empty() || joined.ends_with("\r\n"));
  FUZZ_CHECK(joined == ExpectedJoin(text));

  engine::LineList again;
  again.AssignText(joined);
  FUZZ_CHECK(again.Lines() == list.Lines());
  FUZZ_CHECK(again.JoinedText() == joined);

  engine::TextBuffer buffer;
  buffer.ReplaceText(text);
  FUZZ_CHECK(buffer.CurrentText().find('\0') == std::string::npos);
  FUZZ_CHECK(text.starts_with(buffer.CurrentText()));
  return 0;
}
