/*
 * Splits a raw Windows command line into arguments while recording which characters stood in
 * quotes, decides for each argument whether the last part of its path is an unquoted pattern, and
 * replaces each pattern with the host's matching file names. Names and pattern are compared in the
 * host's folded case, the matches are sorted by the host's order, and the folder as typed is put
 * back in front. ExpandArguments uses the raw split only when its texts equal the runtime's
 * arguments; otherwise it passes those arguments through unmarked.
 */
#include "cli/wildcards.h"

#include <algorithm>
#include <cstddef>

namespace cli {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
bool IsWildcard(wchar_t c) { return c == L'*' || c == L'?'; }

// Where the last part of a path begins: after its last separator, or after
// the colon of a bare drive ("C:*.txt").
std::size_t NameStart(std::wstring_view path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  if (separator != std::wstring_view::npos) return separator + 1;
  // "notes\*.txt" gives 6, "C:*.txt" gives 2 and "*.txt" gives 0, so the folder is everything
  // before that index.
  return path.size() >= 2 && path[1] == L':' ? 2 : 0;
}

bool MatchesExactly(std::wstring_view pattern, std::wstring_view name) {
  // The usual glob walk: a '*' first matches nothing, and on a mismatch the
  // last '*' takes one more character.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::wstring_view::npos;
  std::size_t starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || (pattern[p] != L'*' && pattern[p] == name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      starName = n;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

}  // namespace

std::vector<CommandLineArgument> SplitCommandLine(std::wstring_view commandLine) {
  std::size_t at = 0;
  const auto more = [&] { return at < commandLine.size(); };

  // The program's name: quotes group, backslashes are plain.
  bool inQuotes = false;
  while (more() && (inQuotes || !IsBlank(commandLine[at]))) {
    if (commandLine[at] == L'"') inQuotes = !inQuotes;
    ++at;
  }

  std::vector<CommandLineArgument> arguments;
  for (;;) {
    while (more() && IsBlank(commandLine[at])) ++at;
    if (!more()) break;
    CommandLineArgument argument;
    const auto put = [&](wchar_t c) {
      argument.text += c;
      argument.quoted.push_back(inQuotes);
    };
    inQuotes = false;
    for (;;) {
      std::size_t backslashes = 0;
      while (more() && commandLine[at] == L'\\') {
        ++backslashes;
        ++at;
      }
      const bool quote = more() && commandLine[at] == L'"';
      const bool escaped = quote && backslashes % 2 == 1;
      if (quote) backslashes /= 2;
      for (; backslashes > 0; --backslashes) put(L'\\');
      if (quote && !escaped) {
        // Both quote characters are consumed and inQuotes stays set, so `"a""b"` gives a"b.
        if (inQuotes && at + 1 < commandLine.size() && commandLine[at + 1] == L'"') {
          put(L'"');  // "" inside quotes: a quote, and the quotes go on
          ++at;
        } else {
          inQuotes = !inQuotes;
        }
        ++at;
        continue;
      }
      // The argument ends at the command line's end or at an unquoted blank, which the outer loop
      // then skips.
      if (!more() || (!inQuotes && IsBlank(commandLine[at]))) break;
      put(commandLine[at]);
      ++at;
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

bool MatchesWildcard(std::wstring_view pattern, std::wstring_view name) {
  if (MatchesExactly(pattern, name)) return true;
  // "notes.*" takes "notes" too, and "*.*" every name.
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == L".*" &&
         MatchesExactly(pattern.substr(0, pattern.size() - 2), name);
}

std::vector<std::wstring> ExpandArgument(const CommandLineArgument& argument, const WildcardHost& host) {
  const std::wstring& text = argument.text;
  const std::size_t nameStart = NameStart(text);
  bool pattern = false;
  for (std::size_t i = nameStart; i < text.size(); ++i) {
    if (!IsWildcard(text[i])) continue;
    // A quoted wildcard is a character of the name, which no file can have.
    if (i < argument.quoted.size() && argument.quoted[i]) return {text};
    pattern = true;
  }
  // With no wildcard in the last part, a wildcard in a folder part such as `*\notes.txt` is also
  // left as typed.
  if (!pattern || text == L"/?") return {text};

  const std::wstring folder = text.substr(0, nameStart);
  // The pattern is folded once and each listed name for its comparison, but the unfolded name is
  // what is kept.
  const std::wstring foldedPattern = host.fold(std::wstring_view(text).substr(nameStart));
  std::vector<std::wstring> matches;
  for (std::wstring& name : host.fileNames(folder)) {
    if (MatchesWildcard(foldedPattern, host.fold(name))) matches.push_back(std::move(name));
  }
  if (matches.empty()) return {text};
  // Sorting happens before the folder is prefixed, so the order compares bare names.
  std::sort(matches.begin(), matches.end(), host.before);
  for (std::wstring& match : matches) match.insert(0, folder);
  return matches;
}

std::vector<ExpandedArgument> ExpandArguments(const std::vector<std::wstring>& arguments,
                                              std::wstring_view commandLine, const WildcardHost& host) {
  const std::vector<CommandLineArgument> split = SplitCommandLine(commandLine);
  // This overload of std::equal also requires the two lists to have the same length.
  const bool agree = std::equal(split.begin(), split.end(), arguments.begin(), arguments.end(),
                                [](const CommandLineArgument& a, const std::wstring& b) { return a.text == b; });
  std::vector<ExpandedArgument> expanded;
  if (!agree) {
    for (const std::wstring& argument : arguments) expanded.push_back({argument, false});
    return expanded;
  }
  for (const CommandLineArgument& argument : split) {
    std::vector<std::wstring> names = ExpandArgument(argument, host);
    // A pattern that matched nothing stands as typed.
    const bool matched = names.size() != 1 || names.front() != argument.text;
    for (std::wstring& name : names) expanded.push_back({std::move(name), matched});
  }
  return expanded;
}

}  // namespace cli
