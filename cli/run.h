// File: cli/run.h
//
// The command-line companion of the window: `ulvar-convert FILE...` converts
// each file exactly as the window's convert button would, through a
// ConversionView that prints instead of showing boxes. main() only gathers
// the arguments and what it knows of the terminal, and calls Run; the parts
// are cli/arguments.h (the options), the shared batch layer batch/batch_run.h
// (the conversion of many files), cli/detection_report.h (--detect) and
// cli/console_view.h (the messages).
//
// Command-line paths are the host's UTF-8; the engine takes Windows-1251, so
// each is turned into it first, and every message is turned back into UTF-8
// where it is printed.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "cli/arguments.h"
#include "engine/conversion_run.h"

namespace cli {

using batch::BatchLimits;
using batch::ConvertRoutine;

// Exit statuses.
inline constexpr int ExitSuccess = 0;      // every file converted (or detected)
inline constexpr int ExitFileFailed = 1;   // at least one file was not
inline constexpr int ExitUsageError = 2;   // unknown option, no file

struct Terminal {
  // Whether `err` is a terminal, on which a status line may be drawn.
  bool errIsTerminal = false;
  // Its width in columns; the status line is cut to fit.
  std::size_t columns = 80;
};

// The whole program: parses `args` (without the program name; names from
// wildcards marked, cli/arguments.h), prints help, version, detection results
// and messages, and returns the exit status.
// Files are converted as ConvertBatch says. Running out of memory where no
// file's turn can take it tells each file whose outcome is not printed yet,
// or the program when none is, that memory ran out (batch/memory_reserve.h),
// with status 1; results that cannot be written to `out` give status 1 and
// say so on `err`.
int Run(const std::vector<Argument>& args, std::ostream& out, std::ostream& err, const Terminal& terminal,
        const ConvertRoutine& convert = engine::DraftConversion, const BatchLimits& limits = {});
// The same, of arguments all typed, as a shell hands them over.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Terminal& terminal,
        const ConvertRoutine& convert = engine::DraftConversion, const BatchLimits& limits = {});

}  // namespace cli
