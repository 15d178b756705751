/*
 * Tests how two text holders treat line breaks, NUL bytes and file errors. LineList splits text at
 * CR, LF or CR LF, stops at the first NUL, and joins its lines with CR LF after each one. Its
 * LoadRaw reads a file with no conversion, and its SaveRaw writes only to a path that does not
 * exist yet. TextBuffer keeps breaks as it is given them, while its LoadNormalized turns each
 * break into CR LF. Each failing call must throw an error naming the path and leave the holder's
 * earlier content in place.
 */
#include "engine/text_holders.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/errors.h"
#ifndef _WIN32
#include "tests/support/file_size_limit.h"
#endif
#include "tests/support/seeded_numbers.h"
#include "tests/support/temp_folder.h"

namespace {

using engine::EFCreateError;
using engine::EFOpenError;
using engine::EWriteError;
using engine::LineList;
using engine::TextBuffer;
using testing::StrEq;
using testing::ThrowsMessage;
#ifndef _WIN32
using testing_support::FileSizeLimit;
#endif
using testing_support::ReadBytes;
using testing_support::TempFolder;
using namespace std::string_literals;
using Lines = std::vector<std::string>;

// A CR directly followed by LF is one break, but LF then CR counts as two, so "a\n\rb" gives three
// lines. The joined text puts CR LF after every line, so "a" joins to "a\r\n" and no lines join to
// "".
TEST(LineList, AssignTextCutsAtEveryKindOfBreak) {
  struct {
    const char* name;
    std::string text;
    Lines lines;
    std::string joined;
  } const cases[] = {
      {"empty", "", {}, ""},
      {"no break", "a", {"a"}, "a\r\n"},
      {"CR LF at the end", "a\r\n", {"a"}, "a\r\n"},
      {"two breaks at the end", "a\r\n\r\n", {"a", ""}, "a\r\n\r\n"},
      {"lone CR", "a\rb", {"a", "b"}, "a\r\nb\r\n"},
      {"lone LF", "a\nb", {"a", "b"}, "a\r\nb\r\n"},
      {"CR LF", "a\r\nb", {"a", "b"}, "a\r\nb\r\n"},
      {"LF CR ends two lines", "a\n\rb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
      {"CR CR LF ends two lines", "a\r\r\nb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
      {"break alone", "\r\n", {""}, "\r\n"},
      {"NUL ends the text", "a\0b\r\nc"s, {"a"}, "a\r\n"},
      {"NUL first", "\0a"s, {}, ""},
      {"mixed breaks", "a\nb\rc", {"a", "b", "c"}, "a\r\nb\r\nc\r\n"},
      {"NUL inside a line", "ab\0cd\r\n"s, {"ab"}, "ab\r\n"},
      {"empty last line kept", "a\r\nb\r\n\r\n", {"a", "b", ""}, "a\r\nb\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineList list;
    // Assigning stale text first shows that AssignText replaces the earlier lines rather than
    // adding to them.
    list.AssignText("stale\r\nlines");
    list.AssignText(c.text);
    EXPECT_EQ(list.Lines(), c.lines);
    EXPECT_EQ(list.JoinedText(), c.joined);
  }
}

// LoadRaw keeps a UTF-8 mark as bytes of the first line and stops at the first NUL, just as
// AssignText does.
TEST(LineList, LoadRawKeepsBytesAsTheyAre) {
  struct {
    const char* name;
    std::string bytes;
    Lines lines;
  } const cases[] = {
      {"empty file", "", {}},
      {"byte-order mark kept", "\xEF\xBB\xBF" "a\r\nb", {"\xEF\xBB\xBF" "a", "b"}},
      {"ends at the first NUL", "a\nb\0c"s, {"a", "b"}},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineList list;
    list.LoadRaw(folder.Write("input.txt", c.bytes));
    EXPECT_EQ(list.Lines(), c.lines);
  }
}

// A folder and a missing file must both fail to open, and the list must still hold "kept"
// afterwards.
TEST(LineList, LoadRawRefusesWhatCannotBeOpened) {
  TempFolder folder;
  std::filesystem::create_directory(folder.Path() / "folder");
  for (const std::string& path : {folder.File("folder"), folder.File("missing.txt")}) {
    SCOPED_TRACE(path);
    LineList list;
    list.AssignText("kept");
    EXPECT_THAT([&] { list.LoadRaw(path); }, ThrowsMessage<EFOpenError>(StrEq("Cannot open file " + path)));
    EXPECT_EQ(list.Lines(), Lines{"kept"});
  }
}

// The bytes "\xCF\xF0" come out unchanged with CR LF added, so SaveRaw does no code-page
// conversion, and an empty list writes an empty file.
TEST(LineList, SaveRawWritesJoinedTextToANewFile) {
  struct {
    const char* name;
    std::string text;
    std::string bytes;
  } const cases[] = {
      {"two lines", "a\nb", "a\r\nb\r\n"},
      {"no lines", "", ""},
      {"no mark, no conversion", "\xCF\xF0", "\xCF\xF0\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    LineList list;
    list.AssignText(c.text);
    list.SaveRaw(folder.File("out.txt"));
    EXPECT_EQ(ReadBytes(folder.File("out.txt")), c.bytes);
  }
}

// Each target either exists, is a folder, sits under a missing folder, or is a symbolic link, and
// each must be refused. The last checks show the old bytes survive and that the dangling link was
// not followed to create "nowhere".
TEST(LineList, SaveRawNeverReplacesAnything) {
  TempFolder folder;
  const std::string file = folder.Write("file.txt", "precious");
  std::filesystem::create_directory(folder.Path() / "folder");
  std::vector<std::string> targets = {file, folder.File("folder"), folder.File("missing-folder/out.txt")};
#ifndef _WIN32
  // Windows grants symbolic links only with a privilege, and libstdc++ for
  // Windows makes none.
  std::filesystem::create_symlink(folder.File("nowhere"), folder.Path() / "dangling");
  std::filesystem::create_symlink(file, folder.Path() / "link");
  targets.insert(targets.end(), {folder.File("dangling"), folder.File("link")});
#endif
  LineList list;
  list.AssignText("new");
  for (const auto& path : targets) {
    SCOPED_TRACE(path);
    EXPECT_THAT([&] { list.SaveRaw(path); }, ThrowsMessage<EFCreateError>(StrEq("Cannot create file " + path)));
  }
  EXPECT_EQ(ReadBytes(file), "precious");
  EXPECT_FALSE(std::filesystem::exists(folder.File("nowhere")));
}

// With a 100-byte file-size limit, writing 10,000 bytes fails part way through. The inner braces
// end the limit before the check that no partial out.txt remains.
TEST(LineList, ShortWriteLeavesNoFileBehind) {
#ifdef _WIN32
  GTEST_SKIP() << "Linux only: Windows has no file-size limit that could cut a write short";
#else
  TempFolder folder;
  LineList list;
  list.AssignText(std::string(10'000, 'a'));
  {
    FileSizeLimit limit(100);
    EXPECT_THAT([&] { list.SaveRaw(folder.File("out.txt")); }, ThrowsMessage<EWriteError>(StrEq("Stream write error")));
  }
  EXPECT_FALSE(std::filesystem::exists(folder.File("out.txt")));
#endif
}

// Unlike LineList, TextBuffer keeps a lone CR or LF as it is. Both ReplaceText and AdoptText cut
// the text at the first NUL and replace what was held before.
TEST(TextBuffer, ReplaceAndAdoptTextKeepBreaksAndCutAtNul) {
  struct {
    const char* name;
    std::string text;
    std::string content;
  } const cases[] = {
      {"lone LF kept", "a\nb", "a\nb"},
      {"lone CR kept", "a\rb", "a\rb"},
      {"cut at NUL", "ab\0c"s, "ab"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextBuffer buffer;
    buffer.ReplaceText("stale");
    buffer.ReplaceText(c.text);
    EXPECT_EQ(buffer.CurrentText(), c.content);
    TextBuffer adopting;
    adopting.ReplaceText("stale");
    adopting.AdoptText(std::string(c.text));
    EXPECT_EQ(adopting.CurrentText(), c.content);
  }
}

// In "d\n\re", LF then CR gives two breaks, so it becomes "d\r\n\r\ne". No break is added after
// the last line, so "\xCF\xF0" stays as it is. A CR just before a NUL still counts: "a\r\0b" gives
// "a\r\n".
TEST(TextBuffer, LoadNormalizedMakesEveryBreakCrLf) {
  struct {
    const char* name;
    std::string bytes;
    std::string content;
  } const cases[] = {
      {"every kind of break", "a\nb\rc\r\nd\n\re", "a\r\nb\r\nc\r\nd\r\n\r\ne"},
      {"NUL first", "\0abc"s, ""},
      {"CR before NUL", "a\r\0b"s, "a\r\n"},
      {"empty file", "", ""},
      {"CR CR LF", "a\r\r\n", "a\r\n\r\n"},
      {"no break", "\xCF\xF0", "\xCF\xF0"},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextBuffer buffer;
    buffer.LoadNormalized(folder.Write("input.txt", c.bytes));
    EXPECT_EQ(buffer.CurrentText(), c.content);
    // Both holders count the same breaks.
    LineList fromBuffer, fromFile;
    // Splitting the normalized text and loading the raw file must give the same lines, so both
    // holders break at the same places.
    fromBuffer.AssignText(buffer.CurrentText());
    fromFile.LoadRaw(folder.File("input.txt"));
    EXPECT_EQ(fromBuffer.Lines(), fromFile.Lines());
  }
}

// The line-break rule applied a byte at a time, the obvious way: up to the
// first NUL, CR LF stays, a lone CR or LF becomes CR LF.
std::string NormalizedByHand(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += "\r\n";
      // LF is skipped only straight after a CR, so CR LF stays one break while LF CR stays two.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The holders take long stretches sixteen bytes at a time, so breaks of every
// kind must land on every position of a block and on the edges between two.
TEST(LineHolders, AgreeWithTheRuleAppliedByHandOnRandomTexts) {
  // CR and LF each appear twice, so single breaks and runs of breaks turn up often.
  const char alphabet[] = {'a', 'b', 'c', 'd', ' ', '\r', '\n', '\r', '\n'};
  // The fixed seed makes every run produce the same 400 texts, so a failure can be repeated.
  testing_support::SeededNumbers numbers(2026);
  const auto next = [&numbers](std::uint32_t bound) { return numbers.Next(bound); };
  TempFolder folder;
  for (int round = 0; round < 400; ++round) {
    // Some texts with breaks only as CR LF, which the holders keep as read.
    const bool pairsOnly = round % 4 == 0;
    std::string text;
    const std::size_t size = next(120);
    while (text.size() < size) {
      const char c = alphabet[next(sizeof alphabet)];
      text += pairsOnly && (c == '\r' || c == '\n') ? "\r\n"s : std::string(1, c);
    }
    // Rounds 24, 49, 74 and so on place a NUL at a random spot, to test cutting in the middle of
    // the text.
    if (round % 25 == 24 && !text.empty()) text[next(static_cast<std::uint32_t>(text.size()))] = '\0';
    SCOPED_TRACE("round " + std::to_string(round) + ": " + testing::PrintToString(text));

    const std::string normalized = NormalizedByHand(text);
    // Joined text gains a final CR LF only when the normalized text does not already end with one.
    // For example, "ab\r" normalizes to "ab\r\n" and joins unchanged, while "ab" joins to
    // "ab\r\n".
    const bool endsOpen = !normalized.empty() && !normalized.ends_with("\r\n");
    const std::string joined = normalized + (endsOpen ? "\r\n" : "");
    LineList assigned;
    assigned.AssignText(text);
    EXPECT_EQ(assigned.JoinedText(), joined);

    const std::string path = folder.Write("input.txt", text);
    LineList loaded;
    loaded.LoadRaw(path);
    EXPECT_EQ(loaded.JoinedText(), joined);
    // Lines loaded from the file and lines assigned from the string must match line for line.
    EXPECT_EQ(loaded.Lines(), assigned.Lines());
    TextBuffer buffer;
    buffer.LoadNormalized(path);
    // LoadNormalized adds no closing break, so its result is compared with the normalized text and
    // not the joined one.
    EXPECT_EQ(buffer.CurrentText(), normalized);
  }
}

TEST(TextBuffer, LoadNormalizedRefusesAFolder) {
  TempFolder folder;
  TextBuffer buffer;
  buffer.ReplaceText("kept");
  // Passing the temporary folder itself as the file path must throw EFOpenError and leave "kept"
  // in the buffer.
  const std::string path = folder.Path().string();
  EXPECT_THAT([&] { buffer.LoadNormalized(path); }, ThrowsMessage<EFOpenError>(StrEq("Cannot open file " + path)));
  EXPECT_EQ(buffer.CurrentText(), "kept");
}

}  // namespace
