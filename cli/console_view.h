// File: cli/console_view.h
//
// The command-line companion of the window: `ulvar-convert FILE...` converts
// each file exactly as the window's convert button would, through a
// ConversionView that prints instead of showing boxes. main() only gathers
// the arguments and what it knows of the terminal, and calls Run.
//
// Command-line paths are the host's UTF-8; the engine takes Windows-1251, so
// each is turned into it first, and every message is turned back into UTF-8
// where it is printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/conversion_run.h"
#include "engine/text_holders.h"

namespace cli {

// Exit statuses.
inline constexpr int ExitSuccess = 0;      // every file converted (or detected)
inline constexpr int ExitFileFailed = 1;   // at least one file was not
inline constexpr int ExitUsageError = 2;   // unknown option, no file

// What a file, or the program, that ran out of memory gets: UTF-8 already,
// so that printing it needs no memory of its own.
inline constexpr std::string_view OutOfMemoryLine = "Ошибка: Out of memory\n";

// Memory put aside so that running out of it can be reported. Throwing
// std::bad_alloc needs memory of its own, for the exception, and where none
// is left the C++ runtime can only abort. Once the reserve is installed, an
// allocation that fails frees it and throws, so that the failure reaches its
// handler; Run takes the reserve again at each file. Where even that cannot
// be had, the next failure calls `lastResort`, which must end the program
// without allocating. Returns false, having installed nothing, when the
// reserve cannot be had at all.
bool InstallMemoryReserve(void (*lastResort)());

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

// Prints the run's messages for one file. ShowInfo goes to `out`; ShowError
// and ShowNotice go to `err`. Each line starts with `label` and ": " unless
// the label is empty.
class ConsoleView : public engine::ConversionView {
 public:
  // `beforeMessage` runs before each message is printed (the status line
  // clears itself there).
  ConsoleView(std::ostream& out, std::ostream& err, std::string label, std::function<void()> beforeMessage = {});

  // True once the output file has been written and nothing went wrong.
  bool Converted() const noexcept { return converted_ && !failed_; }

  // Prints "Ошибка: <message>" and its cause for a failure that left the run
  // (engine::FailureNoticeText).
  void ShowFailure(const engine::Exception& failure);
  // Records that the file is lost for want of memory; its line comes with
  // the others, and needs no memory to print.
  void ShowOutOfMemory();

  // From now on, holds the lines back until Release() prints them: a batch
  // prints each file's messages in input order, once its output is durable.
  void Defer() { deferred_ = true; }
  void Release();

  // A message of two lines (the reason a file was refused, the characters
  // that became '?') is printed as two lines, each with the label.
  void ShowError(const std::string& text) override;
  void ShowInfo(const std::string& text) override;
  void ShowNotice(const std::string& text) override;
  void BeginBusy() override {}
  void EndBusy() override {}
  void SetProgress(int) override {}
  void ProcessEvents() override {}

 private:
  void PrintMessage(std::ostream& stream, const std::string& text);
  void Print(std::ostream& stream, const std::string& utf8Lines);

  struct HeldLines {
    std::ostream* stream;
    std::string utf8Lines;  // each with its label
  };

  std::ostream& out_;
  std::ostream& err_;
  std::string label_;
  std::function<void()> beforeMessage_;
  bool converted_ = false;
  bool failed_ = false;
  bool deferred_ = false;
  bool outOfMemory_ = false;
  std::vector<HeldLines> held_;
};

// The conversion the run calls per file, up to its output's draft;
// engine::DraftConversion unless a test puts another in.
using ConvertRoutine = std::function<std::optional<engine::DraftedOutput>(const std::string&, engine::TextBuffer&,
                                                                          engine::ConversionView&)>;

// How many files' drafts wait at most to be made durable together: as many
// as measured to bring a batch of small files close to its unflushed time,
// each holding a descriptor open; the bytes bound how much a kill can
// cost a batch of large ones.
struct BatchLimits {
  std::size_t files = 256;
  std::uint64_t bytes = 32 * 1024 * 1024;
};

struct Terminal {
  // Whether `err` is a terminal, on which a status line may be drawn.
  bool errIsTerminal = false;
  // Its width in columns; the status line is cut to fit.
  std::size_t columns = 80;
};

// The whole program: parses `args` (without the program name), prints help,
// version, detection results and messages, and returns the exit status.
// Files are converted in groups within `limits`: the outputs of a group are
// written as drafts, flushed to the disk together, and published in input
// order; then the group's messages are printed, in input order too. A single
// file is flushed by itself, as the window does.
// A failure of one file, stream failures, the engine's other failures and
// running out of memory alike, is reported for that file and the next file
// is taken; running out of memory outside any file's turn gives that
// message and status 1.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Terminal& terminal,
        const ConvertRoutine& convert = engine::DraftConversion, const BatchLimits& limits = {});

}  // namespace cli
