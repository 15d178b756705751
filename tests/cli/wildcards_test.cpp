// The wildcard rules of the Windows command line, apart from the system:
// how the command line splits, what a quote keeps from expanding, how a
// name matches, and what replaces a pattern. The system's side (listing,
// case, order, short names) is tried under Wine by tests/win.
#include "cli/wildcards.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::wstring>;

std::vector<bool> QuotedFlags(const std::wstring& marks) {
  std::vector<bool> flags;
  for (wchar_t mark : marks) flags.push_back(mark == L'q');
  return flags;
}

TEST(SplitCommandLine, SplitsAsTheCRuntimeDoes) {
  struct Argument {
    std::wstring text;
    std::wstring quoted;  // 'q' under each character that stood inside quotes
  };
  struct {
    const wchar_t* commandLine;
    std::vector<Argument> arguments;
  } const cases[] = {
      {L"prog", {}},
      {L"prog   ", {}},
      {L"prog a \t b", {{L"a", L"-"}, {L"b", L"-"}}},
      // The program's name keeps its backslashes and may hold spaces.
      {L"\"C:\\Program Files\\u.exe\" x", {{L"x", L"-"}}},
      {L"\"C:\\dir\\\" x", {{L"x", L"-"}}},
      {L"prog \"a b\" c", {{L"a b", L"qqq"}, {L"c", L"-"}}},
      {L"prog x\"*\"y", {{L"x*y", L"-q-"}}},
      {L"prog \"\"", {{L"", L""}}},
      {L"prog a\\b\\\\c", {{L"a\\b\\\\c", L"-"}}},
      // 2n backslashes and a quote: n backslashes, the quote groups.
      {L"prog \"a\\\\\" b", {{L"a\\", L"qq"}, {L"b", L"-"}}},
      // 2n+1 backslashes and a quote: n backslashes and a quote.
      {L"prog a\\\\\\\"b", {{L"a\\\"b", L"----"}}},
      {L"prog \\\"*", {{L"\"*", L"--"}}},
      // "" inside quotes is a quote, and the quotes go on.
      {L"prog \"a\"\"b c\"", {{L"a\"b c", L"qqqqq"}}},
      {L"prog \"unclosed *", {{L"unclosed *", L"qqqqqqqqqq"}}},
  };
  for (const auto& c : cases) {
    const std::vector<cli::CommandLineArgument> split = cli::SplitCommandLine(c.commandLine);
    ASSERT_EQ(split.size(), c.arguments.size()) << c.commandLine;
    for (std::size_t i = 0; i < split.size(); ++i) {
      EXPECT_EQ(split[i].text, c.arguments[i].text) << c.commandLine;
      std::wstring expected = c.arguments[i].quoted;
      if (expected == L"-") expected.assign(c.arguments[i].text.size(), L'-');
      EXPECT_EQ(split[i].quoted, QuotedFlags(expected)) << c.commandLine << " argument " << i;
    }
  }
}

TEST(MatchesWildcard, TakesStarsAndQuestionMarksAndTheDotStarOfCmd) {
  struct {
    const wchar_t* pattern;
    const wchar_t* name;
    bool matches;
  } const cases[] = {
      {L"*.TXT", L"NOTES.TXT", true},
      {L"*.TXT", L"NOTES.TXT1", false},
      {L"*.TXT", L"NOTES.TXT.BAK", false},
      {L"*.TXT", L".TXT", true},
      {L"*", L"ANYTHING", true},
      {L"?", L"A", true},
      {L"?", L"AB", false},
      {L"?", L"", false},
      {L"КН?ГА.TXT", L"КНИГА.TXT", true},
      {L"КН?ГА.TXT", L"КНГА.TXT", false},
      {L"*А*А*", L"АБА", true},
      {L"*А*А*", L"АБ", false},
      {L"A*B*C", L"AXXBYYBC", true},
      {L"A*B*C", L"AXXBYYBCD", false},
      {L"**", L"", true},
      {L"NOTES.*", L"NOTES", true},
      {L"NOTES.*", L"NOTES.MD", true},
      {L"NOTES.*", L"NOTESX", false},
      {L"*.*", L"README", true},
      {L"*.", L"README", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
}

// A folder tree in memory: folder as typed -> its files, listed in no
// particular order; case folded for Latin and Cyrillic letters, ordered by
// the folded names.
class FakeHost {
 public:
  std::map<std::wstring, Names> folders;
  std::vector<std::wstring> listed;

  cli::WildcardHost Host() {
    return {[this](const std::wstring& folder) {
              listed.push_back(folder);
              const auto found = folders.find(folder);
              return found == folders.end() ? Names{} : found->second;
            },
            Fold, [](const std::wstring& a, const std::wstring& b) { return Fold(a) < Fold(b); }};
  }

  static std::wstring Fold(std::wstring_view name) {
    std::wstring folded(name);
    for (wchar_t& c : folded) {
      if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
      if (c >= L'а' && c <= L'я') c = static_cast<wchar_t>(c - L'а' + L'А');
    }
    return folded;
  }
};

cli::CommandLineArgument Unquoted(const std::wstring& text) { return {text, std::vector<bool>(text.size(), false)}; }

TEST(ExpandArgument, ReplacesAPatternByItsFolderFilesInNameOrder) {
  FakeHost fake;
  fake.folders[L""] = {L"в.txt", L"Б.TXT", L"а.txt", L"а.txt1", L"а.md", L"readme"};
  fake.folders[L"папка\\"] = {L"z.txt", L"y.txt"};
  fake.folders[L"C:"] = {L"c.txt"};
  fake.folders[L"D:\\дир/"] = {L"d.txt"};
  struct {
    const wchar_t* argument;
    Names expanded;
  } const cases[] = {
      {L"*.txt", {L"а.txt", L"Б.TXT", L"в.txt"}},
      {L"?.TXT", {L"а.txt", L"Б.TXT", L"в.txt"}},
      {L"а.*", {L"а.md", L"а.txt", L"а.txt1"}},
      {L"*.*", {L"readme", L"а.md", L"а.txt", L"а.txt1", L"Б.TXT", L"в.txt"}},
      {L"папка\\*.txt", {L"папка\\y.txt", L"папка\\z.txt"}},
      {L"C:*.txt", {L"C:c.txt"}},
      {L"D:\\дир/*", {L"D:\\дир/d.txt"}},
      // Matching nothing, or no pattern at all: the argument as it is.
      {L"*.doc", {L"*.doc"}},
      {L"нет\\*.txt", {L"нет\\*.txt"}},
      {L"а.txt", {L"а.txt"}},
      {L"--detect", {L"--detect"}},
      // The help, and wildcards only in the folder's part.
      {L"/?", {L"/?"}},
      {L"*\\а.txt", {L"*\\а.txt"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::ExpandArgument(Unquoted(c.argument), fake.Host()), c.expanded) << c.argument;
  }
  // The folder's part is listed as typed, wildcards and all.
  fake.listed.clear();
  cli::ExpandArgument(Unquoted(L"\\\\?\\C:\\a?\\*.txt"), fake.Host());
  EXPECT_EQ(fake.listed, Names{L"\\\\?\\C:\\a?\\"});
}

TEST(ExpandArgument, TakesAQuotedWildcardAsItIs) {
  FakeHost fake;
  fake.folders[L""] = {L"a.txt", L"b.txt"};
  fake.folders[L"my files\\"] = {L"c.txt"};
  struct {
    const wchar_t* argument;
    const wchar_t* quoted;
    Names expanded;
  } const cases[] = {
      {L"*.txt", L"qqqqq", {L"*.txt"}},
      {L"*.txt", L"q----", {L"*.txt"}},
      {L"*.txt", L"-----", {L"a.txt", L"b.txt"}},
      // Quotes around the folder alone leave the name's pattern free.
      {L"my files\\*.txt", L"qqqqqqqq------", {L"my files\\c.txt"}},
      {L"my files\\*.txt", L"qqqqqqqqqqqqqq", {L"my files\\*.txt"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::ExpandArgument({c.argument, QuotedFlags(c.quoted)}, fake.Host()), c.expanded)
        << c.argument << " " << c.quoted;
  }
}

// The expanded arguments, a name from a wildcard marked "(match)".
Names Marked(const std::vector<cli::ExpandedArgument>& expanded) {
  Names marked;
  for (const auto& [text, fromWildcard] : expanded) marked.push_back(fromWildcard ? text + L" (match)" : text);
  return marked;
}

TEST(ExpandArguments, ExpandsWhatTheCommandLineLeftUnquoted) {
  FakeHost fake;
  fake.folders[L""] = {L"b.txt", L"a.txt"};
  EXPECT_EQ(Marked(cli::ExpandArguments({L"--detect", L"*.txt", L"*.txt", L"x"}, L"u.exe --detect *.txt \"*.txt\" x",
                                        fake.Host())),
            (Names{L"--detect", L"a.txt (match)", L"b.txt (match)", L"*.txt", L"x"}));
  // Where the runtime's arguments and the command line do not agree, in
  // number or in any text, nothing is taken for a pattern.
  EXPECT_EQ(Marked(cli::ExpandArguments({L"*.txt"}, L"u.exe *.txt extra", fake.Host())), Names{L"*.txt"});
  EXPECT_EQ(Marked(cli::ExpandArguments({L"*.txt", L"*.md"}, L"u.exe *.txt *.txt", fake.Host())),
            (Names{L"*.txt", L"*.md"}));
  EXPECT_EQ(Marked(cli::ExpandArguments({}, L"u.exe", fake.Host())), Names{});
}

// Names like options that a pattern stands for are marked as matches, which
// the options' reading takes as files; typed, and a pattern that matched
// nothing, they stay unmarked.
TEST(ExpandArguments, MarksEveryMatchAndNothingTyped) {
  FakeHost fake;
  fake.folders[L""] = {L"--detect", L"-h", L"--", L"a.txt"};
  fake.folders[L"sub\\"] = {L"-V"};
  EXPECT_EQ(Marked(cli::ExpandArguments({L"*", L"--detect", L"sub\\-*", L"-*.md", L"-h"},
                                        L"u.exe * --detect sub\\-* -*.md \"-h\"", fake.Host())),
            (Names{L"-- (match)", L"--detect (match)", L"-h (match)", L"a.txt (match)", L"--detect", L"sub\\-V (match)",
                   L"-*.md", L"-h"}));
}

}  // namespace
