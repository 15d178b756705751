// ulvar-convert: converts the files named on the command line as the window's
// convert button would. Everything but what only main() can know lives in
// cli/run.h.
#include <csignal>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <sys/ioctl.h>
#include <unistd.h>

#include "batch/batch_run.h"
#include "batch/memory_reserve.h"
#include "cli/console_view.h"
#include "cli/run.h"

namespace {

// The last resort: removes the drafts and the outputs not yet named, tells
// each file not yet told that memory ran out, ends the batch with its
// counts, and ends the program, with nothing that needs memory.
[[noreturn]] void ExitOutOfMemory() { batch::EndOutOfMemory(cli::ExitFileFailed, cli::WriteSummaryUtf8); }

}  // namespace

int main(int argc, char** argv) {
  // Past a file-size limit the write must fail ("Stream write error"), and
  // into a pipe whose reader has gone it must fail too, reported as such,
  // rather than end the program in the middle of a list of files.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);

  // Running out of memory ends a file's turn with its message, wherever it
  // happens, and never the program with an abort.
  if (!batch::InstallMemoryReserve(ExitOutOfMemory)) ExitOutOfMemory();

  cli::Terminal terminal;
  terminal.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
  winsize size{};
  if (terminal.errIsTerminal && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    terminal.columns = size.ws_col;

  const cli::BatchLimits limits = batch::ProcessBatchLimits();

  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return cli::Run(args, std::cout, std::cerr, terminal, engine::DraftConversion, limits);
  } catch (const std::bad_alloc&) {
    // Not even the arguments fitted.
    ExitOutOfMemory();
  }
}
