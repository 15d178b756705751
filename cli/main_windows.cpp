// ulvar-convert.exe: the Windows twin of main.cpp. It takes the command line
// as UTF-16 (wmain), whatever the system's ANSI code page, and hands it to
// the shared core as UTF-8; the core refuses a name that Windows-1251 cannot
// spell as it does on Linux.
//
// Messages are Russian: on a console they are written as UTF-16, redirected
// to a file or a pipe as UTF-8 bytes (cli/console_stream_windows.h).
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

#include "cli/console_stream_windows.h"
#include "batch/memory_reserve.h"
#include "cli/console_view.h"
#include "cli/run.h"
#include "cli/wildcards_windows.h"

namespace {

std::string Utf8(const wchar_t* wide) {
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), length, nullptr, nullptr);
  utf8.pop_back();
  return utf8;
}

// The status line draws itself with "\r" and "\x1b[K", which a console takes
// only with virtual terminal processing on; without it, no status line.
cli::Terminal TerminalOf(const cli::StandardHandleBuffer& err) {
  cli::Terminal terminal;
  if (!err.IsConsole()) return terminal;
  DWORD mode = 0;
  terminal.errIsTerminal = ::GetConsoleMode(err.Handle(), &mode) &&
                           ::SetConsoleMode(err.Handle(), mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (terminal.errIsTerminal && ::GetConsoleScreenBufferInfo(err.Handle(), &info)) {
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) terminal.columns = static_cast<std::size_t>(columns);
  }
  return terminal;
}

// The last resort: removes the drafts and the outputs not yet named, tells
// each file not yet told that memory ran out, ends the batch with its
// counts, and ends the program, with nothing that needs memory: the lines
// are UTF-8 bytes, as on a redirected stream.
[[noreturn]] void ExitOutOfMemory() { batch::EndOutOfMemory(cli::ExitFileFailed, cli::WriteSummaryUtf8); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Running out of memory ends a file's turn with its message, wherever it
  // happens, and never the program with an abort.
  if (!batch::InstallMemoryReserve(ExitOutOfMemory)) ExitOutOfMemory();

  cli::StandardHandleBuffer outBuffer(::GetStdHandle(STD_OUTPUT_HANDLE));
  cli::StandardHandleBuffer errBuffer(::GetStdHandle(STD_ERROR_HANDLE));
  std::ostream out(&outBuffer);
  std::ostream err(&errBuffer);

  // cmd passes "*.txt" through as typed; the program expands it.
  std::vector<cli::Argument> args;
  for (const cli::ExpandedArgument& arg : cli::ExpandedArguments(argc, argv))
    args.push_back({Utf8(arg.text.c_str()), arg.fromWildcard});
  return cli::Run(args, out, err, TerminalOf(errBuffer));
}
