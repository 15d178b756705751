// File: front/line_breaks.h
//
// How a box's text keeps within the screen when a word is wider than a line
// may be, as a long file name without spaces often is. A box lays out its
// text in lines that break between words; a word wider than the box's
// widest line would make the box wider than the screen (Wine's boxes) or be
// cut off. Such a word gets line breaks of its own, after a path separator
// where one falls within the line, else after as many characters as fit.
//
// Text is in the toolkit's characters (UTF-16); widths come from the
// caller's measure, in the box's font.
#pragma once

#include <string>
#include <string_view>

namespace front {

// Returns the text with `lineBreak` inserted into every word (a run of
// characters other than ' ' and '\n') that `width` measures wider than
// `widest`, so that each piece between the breaks fits: the longest piece
// that fits and ends after a '\' or '/', else the longest that fits, at
// least one character (a surrogate pair stays whole). Other words and the
// spaces and line ends between words stay as they are. `width` takes a
// string view and returns its width.
template <typename Char, typename Width>
std::basic_string<Char> WithLineBreaksInWideWords(std::basic_string_view<Char> text, Width width, int widest,
                                                  std::basic_string_view<Char> lineBreak) {
  using View = std::basic_string_view<Char>;
  const auto isSpace = [](Char c) { return c == Char(' ') || c == Char('\n'); };
  const auto isHighSurrogate = [](Char c) { return sizeof(Char) == 2 && c >= Char(0xD800) && c <= Char(0xDBFF); };
  std::basic_string<Char> result;
  std::size_t at = 0;
  while (at < text.size()) {
    if (isSpace(text[at])) {
      result += text[at++];
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && !isSpace(text[end])) ++end;
    View word = text.substr(at, end - at);
    at = end;
    while (width(word) > widest) {
      // The longest piece that fits, and the last separator within it.
      std::size_t fits = 0;
      std::size_t afterSeparator = 0;
      for (std::size_t next = 0; next < word.size();) {
        const std::size_t step = isHighSurrogate(word[next]) && next + 1 < word.size() ? 2 : 1;
        if (width(word.substr(0, next + step)) > widest) break;
        next += step;
        fits = next;
        if (word[next - 1] == Char('\\') || word[next - 1] == Char('/')) afterSeparator = next;
      }
      if (fits == 0) fits = isHighSurrogate(word[0]) && word.size() > 1 ? 2 : 1;
      const std::size_t piece = afterSeparator > 0 && afterSeparator < word.size() ? afterSeparator : fits;
      result += word.substr(0, piece);
      word.remove_prefix(piece);
      if (word.empty()) break;
      result += lineBreak;
    }
    result += word;
  }
  return result;
}

}  // namespace front
