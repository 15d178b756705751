/*
 * Checks WithLineBreaksInWideWords, which puts a break inside a word only when that word is wider
 * than a line. Width is measured by a function passed in, and a wide path is broken after its last
 * separator that still fits. Spaces, line breaks and words that fit are left as they are.
 */
#include "front/line_breaks.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

using front::WithLineBreaksInWideWords;

// One pixel a character, two for "W", so that widths differ from lengths.
int Width(std::u16string_view text) {
  int pixels = 0;
  for (const char16_t c : text) pixels += c == u'W' ? 2 : 1;
  return pixels;
}

// The line here is 8 pixels wide. "abcdefghi" breaks after 8 letters. "WWWWW" is 10 pixels, so
// four W (8 pixels) stay and one moves on. "C:\ab\" is 6 pixels and "C:\ab\cdef\" would be 11, so
// the break comes after the first backslash. In the last case "abcdefg" is 7 pixels and the pair's
// two units would make 9, so the pair moves whole to the next line.
TEST(WithLineBreaksInWideWords, BreaksOnlyWordsWiderThanALine) {
  struct {
    const char* name;
    std::u16string_view text;
    std::u16string_view shown;  // "|" for the line break
  } const cases[] = {
      {"empty", u"", u""},
      {"words that fit", u"abc defgh\nij", u"abc defgh\nij"},
      {"exactly the widest", u"abcdefgh", u"abcdefgh"},
      {"one over", u"abcdefghi", u"abcdefgh|i"},
      {"wide characters", u"WWWWW", u"WWWW|W"},
      {"after the last separator that fits", u"C:\\ab\\cdef\\g.txt", u"C:\\ab\\|cdef\\|g.txt"},
      {"slashes", u"/home/user/a.txt", u"/home/|user/|a.txt"},
      {"spaces around stay", u"  x abcdefghijklmnopq  y", u"  x abcdefgh|ijklmnop|q  y"},
      {"a wide word in a sentence", u"File /aaaaaaaaaaaa/b not found!", u"File /|aaaaaaaa|aaaa/b not found!"},
      {"a surrogate pair stays whole", u"abcdefg\U0001F600x", u"abcdefg|\U0001F600x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The break text is a parameter, "|" here, so each expected string shows exactly where the
    // breaks go.
    EXPECT_EQ(WithLineBreaksInWideWords<char16_t>(c.text, Width, 8, u"|"), c.shown);
  }
}

}  // namespace
