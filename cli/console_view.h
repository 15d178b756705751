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
#include <functional>
#include <iosfwd>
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
  // `hostPath` is the file as given on the command line, `enginePath` its
  // Windows-1251 form; `beforeMessage` runs before each line is printed (the
  // status line clears itself there).
  ConsoleView(std::ostream& out, std::ostream& err, std::string label, std::string enginePath,
              std::function<void()> beforeMessage = {});

  // True once the output file has been written and nothing went wrong.
  bool Converted() const noexcept { return converted_ && !failed_; }

  // Prints "Ошибка: <message>" for a failure that left the run.
  void ShowFailure(const std::string& message);

  // On "Неизвестный формат файла!" adds a line with the detection's own
  // reason, when it has one. May throw what DetectEncoding throws.
  void ShowError(const std::string& text) override;
  void ShowInfo(const std::string& text) override;
  void ShowNotice(const std::string& text) override;
  void BeginBusy() override {}
  void EndBusy() override {}
  void SetProgress(int) override {}
  void ProcessEvents() override {}

 private:
  void PrintLine(std::ostream& stream, const std::string& text);

  std::ostream& out_;
  std::ostream& err_;
  std::string label_;
  std::string enginePath_;
  std::function<void()> beforeMessage_;
  bool converted_ = false;
  bool failed_ = false;
};

// The conversion the run calls per file; engine::ConvertFile unless a test
// puts another in.
using ConvertRoutine = std::function<void(const std::string&, engine::TextBuffer&, engine::ConversionView&)>;

struct Terminal {
  // Whether `err` is a terminal, on which a status line may be drawn.
  bool errIsTerminal = false;
  // Its width in columns; the status line is cut to fit.
  std::size_t columns = 80;
};

// The whole program: parses `args` (without the program name), prints help,
// version, detection results and messages, and returns the exit status.
// A failure of one file, stream failures, the engine's other failures and
// running out of memory alike, is reported for that file and the next file
// is taken; running out of memory outside any file's turn gives that
// message and status 1.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Terminal& terminal,
        const ConvertRoutine& convert = engine::ConvertFile);

}  // namespace cli
