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

// Reads the options --detect, --help (-h, and "/?" where
// SlashQuestionMarkIsHelp) and --version (-V) wherever they stand; after
// "--" every argument is a file, and a lone "-" is a file too.
Arguments ParseArguments(const std::vector<std::string>& args);

}  // namespace cli
