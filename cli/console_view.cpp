#include "cli/console_view.h"

#include <algorithm>
#include <new>
#include <ostream>
#include <string_view>
#include <utility>

#include "engine/code_pages.h"
#include "engine/decoders.h"
#include "engine/encoding_detection.h"
#include "engine/errors.h"

namespace cli {
namespace {

using engine::operator""_w1251;

constexpr std::string_view ProgramName = "ulvar-convert";

constexpr std::string_view UnknownOption = ": неизвестный параметр «"_w1251;
constexpr std::string_view UnknownOptionEnd = "»"_w1251;
constexpr std::string_view NoFile = ": не указан ни один файл"_w1251;
constexpr std::string_view SeeHelp = "Справка: ulvar-convert --help"_w1251;
constexpr std::string_view Done = "Готово "_w1251;
constexpr std::string_view Of = " из "_w1251;
constexpr std::string_view OutputFailed = ": не удалось записать результаты в стандартный вывод"_w1251;

constexpr std::string_view HelpText =
    "Использование: ulvar-convert [--detect] ФАЙЛ...\n"
    "Переводит русские текстовые файлы (UTF-8, UTF-16, CP866, Windows-1251) в одну\n"
    "строку текста Windows-1251 и пишет её рядом с каждым файлом под именем\n"
    "<имя>_converted.<расширение>. Ничего не перезаписывает.\n"
    "\n"
    "  --detect       только определить кодировку: по строке ФАЙЛ<TAB>РЕЗУЛЬТАТ\n"
    "  -h, --help     показать эту справку\n"
    "  -V, --version  показать версию\n"
    "  --             дальше только имена файлов\n"
    "\n"
    "Сообщения выводятся в UTF-8; в окно консоли Windows — как текст Юникода.\n"
    "\n"
    "Код выхода: 0, когда обработаны все файлы; 1, когда хотя бы один нет;\n"
    "2 при ошибке в командной строке.\n"_w1251;

std::string Utf8(std::string_view target) { return engine::TargetToUtf8(target); }

bool IsEncodingName(std::string_view result) {
  return std::find(engine::EncodingNames.begin(), engine::EncodingNames.end(), result) != engine::EncodingNames.end();
}

int UsageError(std::ostream& err, const std::string& line) {
  err << line << '\n' << Utf8(SeeHelp) << '\n';
  return ExitUsageError;
}

// One line on a terminal's standard error, drawn over itself: how many files
// are done, and which one is under way. Cleared before any message is
// printed, so that messages never end up in the middle of it.
class StatusLine {
 public:
  StatusLine(std::ostream& err, std::size_t columns, bool enabled)
      : err_(err), columns_(std::max<std::size_t>(columns, 2)), enabled_(enabled) {}

  void Show(std::size_t done, std::size_t total, const std::string& file) {
    if (!enabled_) return;
    const std::string text = Utf8(Done) + std::to_string(done) + Utf8(Of) + std::to_string(total) + ": " + file;
    // A line longer than the terminal would wrap, and "\r" would then go
    // back to the start of the last row only.
    err_ << '\r' << FitColumns(text) << "\x1b[K" << std::flush;
    shown_ = true;
  }

  void Clear() {
    if (!shown_) return;
    err_ << "\r\x1b[K" << std::flush;
    shown_ = false;
  }

 private:
  // The longest prefix of whole UTF-8 characters that leaves the last column
  // free, one column a character.
  std::string FitColumns(const std::string& text) const {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
      if (starts && ++characters == columns_) return text.substr(0, i);
    }
    return text;
  }

  std::ostream& err_;
  std::size_t columns_;
  bool enabled_;
  bool shown_ = false;
};

}  // namespace

Arguments ParseArguments(const std::vector<std::string>& args) {
  Arguments parsed;
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (SlashQuestionMarkIsHelp && !optionsEnded && arg == "/?") {
      parsed.showHelp = true;
    } else if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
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

ConsoleView::ConsoleView(std::ostream& out, std::ostream& err, std::string label, std::string enginePath,
                         std::function<void()> beforeMessage)
    : out_(out),
      err_(err),
      label_(std::move(label)),
      enginePath_(std::move(enginePath)),
      beforeMessage_(std::move(beforeMessage)) {}

void ConsoleView::PrintLine(std::ostream& stream, const std::string& text) {
  if (beforeMessage_) beforeMessage_();
  if (!label_.empty()) stream << label_ << ": ";
  stream << Utf8(text) << '\n' << std::flush;
}

void ConsoleView::ShowError(const std::string& text) {
  failed_ = true;
  PrintLine(err_, text);
  if (text != engine::UnknownFormatText) return;
  // The run keeps the detection's verdict to itself; asking again is cheap
  // and tells the user why the file was refused.
  const std::string reason = engine::DetectEncoding(enginePath_);
  if (!reason.empty() && !IsEncodingName(reason)) PrintLine(err_, reason);
}

void ConsoleView::ShowInfo(const std::string& text) {
  converted_ = true;
  PrintLine(out_, text);
}

void ConsoleView::ShowNotice(const std::string& text) {
  failed_ = true;
  PrintLine(err_, text);
}

void ConsoleView::ShowFailure(const std::string& message) {
  failed_ = true;
  PrintLine(err_, std::string(engine::FailureNoticePrefix) + message);
}

namespace {

// Says that memory ran out, with nothing that needs more of it: the label as
// it is, and a text that is already UTF-8.
void PrintOutOfMemory(std::ostream& err, const std::string& label) {
  if (!label.empty()) err << label << ": ";
  err << OutOfMemoryLine << std::flush;
}

int RunUnguarded(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Terminal& terminal,
                 const ConvertRoutine& convert) {
  const Arguments arguments = ParseArguments(args);
  if (!arguments.unknownOption.empty())
    return UsageError(err, std::string(ProgramName) + Utf8(UnknownOption) + arguments.unknownOption +
                                 Utf8(UnknownOptionEnd));
  if (arguments.showHelp) {
    out << Utf8(HelpText) << std::flush;
    return ExitSuccess;
  }
  if (arguments.showVersion) {
    out << ProgramName << ' ' << ULVAR_VERSION << '\n' << std::flush;
    return ExitSuccess;
  }
  if (arguments.files.empty()) return UsageError(err, std::string(ProgramName) + Utf8(NoFile));

  const std::size_t total = arguments.files.size();
  StatusLine status(err, terminal.columns, terminal.errIsTerminal && total > 1);
  engine::TextBuffer buffer;
  bool allDone = true;
  for (std::size_t i = 0; i < total; ++i) {
    const std::string& file = arguments.files[i];
    // Out of memory anywhere in a file's turn, its name and its messages
    // included, fails that file alone.
    try {
      status.Show(i, total, file);
      const std::string enginePath = engine::DecodeUtf8Text(file);
      ConsoleView view(out, err, total > 1 ? file : std::string(), enginePath, [&status] { status.Clear(); });
      // A name the engine cannot spell would reach another file, or none.
      if (engine::TargetToUtf8(enginePath) != file) {
        view.ShowError(std::string(engine::UnspellableNameText));
        allDone = false;
        continue;
      }
      try {
        if (arguments.detectOnly) {
          const std::string result = engine::DetectEncoding(enginePath);
          status.Clear();
          out << file << '\t' << Utf8(result) << '\n' << std::flush;
          allDone = allDone && IsEncodingName(result);
        } else {
          convert(enginePath, buffer, view);
          allDone = allDone && view.Converted();
        }
      } catch (const engine::Exception& failure) {
        view.ShowFailure(failure.Message());
        allDone = false;
      }
    } catch (const std::bad_alloc&) {
      status.Clear();
      PrintOutOfMemory(err, total > 1 ? file : std::string());
      allDone = false;
    }
  }
  status.Clear();
  // Results that never reached their reader are no success either.
  if (!out.flush()) {
    err << ProgramName << Utf8(OutputFailed) << '\n' << std::flush;
    return ExitFileFailed;
  }
  return allDone ? ExitSuccess : ExitFileFailed;
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Terminal& terminal,
        const ConvertRoutine& convert) {
  try {
    return RunUnguarded(args, out, err, terminal, convert);
  } catch (const std::bad_alloc&) {
    PrintOutOfMemory(err, std::string());
    return ExitFileFailed;
  }
}

}  // namespace cli
