// File: cli/wildcards.h
//
// Wildcards on a Windows command line, which cmd passes through as typed: a
// Windows program expands them itself. This is the part that needs no
// system: how the command line is split, which arguments are patterns, how a
// name matches one and in which order the matches come. The host (listing a
// folder, the system's case and order of names) is cli/wildcards_windows.h.
//
// The rules, as the C runtime's own expansion keeps them:
// - '*' stands for any run of characters, '?' for exactly one; only the last
//   part of a path is a pattern (`notes\*.txt`, never `*\notes.txt`).
// - A '*' or '?' that stood inside double quotes is no wildcard, so an
//   argument in quotes is taken as it is.
// - The matches are the files (not folders) of the pattern's folder whose
//   long names match; a trailing ".*" may also match nothing, as in cmd
//   (`notes.*` takes `notes`, `*.*` every file). They replace the pattern in
//   name order, each with the pattern's folder as typed in front.
// - A pattern that matches nothing is left as it is, to be reported as a
//   file not found; "/?" is the help, never a pattern.
// - A name a pattern stood for is a file, whatever it looks like: options
//   come only from what the user typed, so a file named "--detect" or "-h"
//   does not change what `ulvar-convert *` does (cli/arguments.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// One argument of a command line, with which of its characters stood inside
// double quotes (one flag per character of `text`).
struct CommandLineArgument {
  std::wstring text;
  std::vector<bool> quoted;
};

// Splits a command line as the Microsoft C runtime splits it into argv, and
// drops the first argument, the program's name: arguments are separated by
// spaces and tabs; double quotes group and are removed; 2n backslashes before
// a quote give n backslashes and the quote groups, 2n+1 give n backslashes
// and a literal quote; "" inside quotes is a literal quote; other
// backslashes are literal. The program's name ends at the first space or tab
// outside quotes, with no backslash rule.
std::vector<CommandLineArgument> SplitCommandLine(std::wstring_view commandLine);

// Whether `name` matches `pattern`, both in the case the caller chose: '*'
// any run of characters, '?' exactly one; a trailing ".*" may also match the
// name's end.
bool MatchesWildcard(std::wstring_view pattern, std::wstring_view name);

// What the expansion needs of the system.
struct WildcardHost {
  // The long names of the files in `folder`, which is empty for the current
  // folder or ends in a separator or a drive's colon, as typed; folders, "."
  // and ".." left out. Empty when the folder cannot be listed.
  std::function<std::vector<std::wstring>(const std::wstring& folder)> fileNames;
  // A name in the form in which names that differ only in case are equal.
  std::function<std::wstring(std::wstring_view name)> fold;
  // Whether name `a` comes before `b` in the order a user sees them listed.
  std::function<bool(const std::wstring& a, const std::wstring& b)> before;
};

// Returns what one argument stands for: its matches, or the argument itself
// when it is no pattern or matches nothing.
std::vector<std::wstring> ExpandArgument(const CommandLineArgument& argument, const WildcardHost& host);

// An argument of the expanded command line: as typed, or a name that a
// pattern stood for.
struct ExpandedArgument {
  std::wstring text;
  bool fromWildcard = false;

  bool operator==(const ExpandedArgument&) const = default;
};

// Returns the program's arguments with their wildcards expanded, each match
// marked as one. `arguments` are the C runtime's (program name dropped) and
// give the texts; `commandLine`, the raw one, tells which characters were
// quoted. Should the two not agree on the arguments (their splitting rules
// differing somewhere), nothing is taken for a pattern.
std::vector<ExpandedArgument> ExpandArguments(const std::vector<std::wstring>& arguments,
                                              std::wstring_view commandLine, const WildcardHost& host);

}  // namespace cli
