// File: cli/arguments.h
//
// What ulvar-convert's command line asks for: the options it knows, wherever
// they stand among the file names, and the files. Nothing is checked here
// beyond the spelling of the options: a file that is missing or cannot be
// converted is the run's to report.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct Arguments {
  bool detectOnly = false;
  bool showHelp = false;
  bool showVersion = false;
  std::vector<std::string> files;
  // The first option not understood, when there is one.
  std::string unknownOption;
};

// True where "/?" asks for the help, as it does of the system's own
// programs: on Windows, whose file names cannot hold a "?". Elsewhere "/?"
// names a file.
#ifdef _WIN32
inline constexpr bool SlashQuestionMarkIsHelp = true;
#else
inline constexpr bool SlashQuestionMarkIsHelp = false;
#endif

// One argument as the program got it. A name that a wildcard of the command
// line stood for (cli/wildcards.h) is a file whatever it looks like: options
// come only from what the user typed, so that a file named "--detect", "--"
// or "-h" among the matches of `*` changes nothing of what the run does.
struct Argument {
  std::string text;
  bool fromWildcard = false;
};

// Reads the options --detect, --help (-h, and "/?" where
// SlashQuestionMarkIsHelp) and --version (-V) wherever they stand among the
// arguments typed; after "--" every argument is a file, and a lone "-" is a
// file too, as is every argument from a wildcard.
Arguments ParseArguments(const std::vector<Argument>& args);
// The same, of arguments all typed, as a shell hands them over.
Arguments ParseArguments(const std::vector<std::string>& args);

}  // namespace cli
