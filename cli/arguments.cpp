/*
 * Sorts each argument into options and files in one pass, where the first matching branch decides.
 */
#include "cli/arguments.h"

namespace cli {

Arguments ParseArguments(const std::vector<Argument>& args) {
  Arguments parsed;
  bool optionsEnded = false;
  for (const auto& [arg, fromWildcard] : args) {
    if (SlashQuestionMarkIsHelp && !optionsEnded && !fromWildcard && arg == "/?") {
      parsed.showHelp = true;
    } else if (optionsEnded || fromWildcard || arg.size() < 2 || arg[0] != '-') {
      parsed.files.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--detect") {
      parsed.detectOnly = true;
    } else if (arg == "--help" || arg == "-h") {
      parsed.showHelp = true;
    } else if (arg == "--version" || arg == "-V") {
      parsed.showVersion = true;
    } else if (parsed.unknownOption.empty()) {
      parsed.unknownOption = arg;
    }
  }
  return parsed;
}

Arguments ParseArguments(const std::vector<std::string>& args) {
  std::vector<Argument> typed;
  typed.reserve(args.size());
  for (const std::string& arg : args) typed.push_back({arg, false});
  return ParseArguments(typed);
}

}  // namespace cli
