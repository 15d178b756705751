// ulvar-convert: converts the files named on the command line as the window's
// convert button would. Everything but what only main() can know lives in
// cli/console_view.h.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/console_view.h"

int main(int argc, char** argv) {
  // Past a file-size limit the write must fail ("Stream write error") rather
  // than end the program in the middle of a list of files.
  std::signal(SIGXFSZ, SIG_IGN);

  cli::Terminal terminal;
  terminal.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
  winsize size{};
  if (terminal.errIsTerminal && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    terminal.columns = size.ws_col;

  const std::vector<std::string> args(argv + 1, argv + argc);
  return cli::Run(args, std::cout, std::cerr, terminal);
}
