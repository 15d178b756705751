#include "cli/console_view.h"

#include <algorithm>
#include <cstdlib>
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

// Results that never reached their reader are no success.
int OutputStatus(std::ostream& out, std::ostream& err, int status) {
  if (out.flush()) return status;
  err << ProgramName << Utf8(OutputFailed) << '\n' << std::flush;
  return ExitFileFailed;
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

// The reserve: about what the C++ runtime keeps for exceptions when it can.
constexpr std::size_t ReserveSize = 64 * 1024;
void* reserve = nullptr;
void (*reserveLastResort)() = nullptr;

void SpendReserve() {
  if (reserve == nullptr) {
    reserveLastResort();
    std::abort();  // a last resort that returned
  }
  std::free(reserve);
  reserve = nullptr;
  throw std::bad_alloc();
}

// Takes the reserve again once a failure has spent it and its file's memory
// is free again.
void RefillMemoryReserve() {
  if (reserveLastResort != nullptr && reserve == nullptr) reserve = std::malloc(ReserveSize);
}

}  // namespace

bool InstallMemoryReserve(void (*lastResort)()) {
  reserve = std::malloc(ReserveSize);
  if (reserve == nullptr) return false;
  reserveLastResort = lastResort;
  std::set_new_handler(SpendReserve);
  return true;
}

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

ConsoleView::ConsoleView(std::ostream& out, std::ostream& err, std::string label, std::function<void()> beforeMessage)
    : out_(out), err_(err), label_(std::move(label)), beforeMessage_(std::move(beforeMessage)) {}

void ConsoleView::PrintMessage(std::ostream& stream, const std::string& text) {
  // Every line labelled, so that each still says which file it is about.
  std::string lines;
  std::string_view rest = text;
  for (;;) {
    const std::size_t end = rest.find(engine::MessageLineBreak);
    if (!label_.empty()) lines += label_ + ": ";
    lines += Utf8(rest.substr(0, end));
    lines += '\n';
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (deferred_) {
    held_.push_back({&stream, std::move(lines)});
  } else {
    Print(stream, lines);
  }
}

void ConsoleView::Print(std::ostream& stream, const std::string& utf8Lines) {
  if (beforeMessage_) beforeMessage_();
  stream << utf8Lines << std::flush;
}

void ConsoleView::ShowError(const std::string& text) {
  failed_ = true;
  PrintMessage(err_, text);
}

void ConsoleView::ShowInfo(const std::string& text) {
  converted_ = true;
  PrintMessage(out_, text);
}

void ConsoleView::ShowNotice(const std::string& text) {
  failed_ = true;
  PrintMessage(err_, text);
}

void ConsoleView::ShowFailure(const engine::Exception& failure) {
  failed_ = true;
  PrintMessage(err_, engine::FailureNoticeText(failure));
}

namespace {

// Says that memory ran out, with nothing that needs more of it: the label as
// it is, and a text that is already UTF-8.
void PrintOutOfMemory(std::ostream& err, const std::string& label) {
  if (!label.empty()) err << label << ": ";
  err << OutOfMemoryLine << std::flush;
}

}  // namespace

void ConsoleView::ShowOutOfMemory() {
  failed_ = true;
  if (deferred_) {
    outOfMemory_ = true;
  } else {
    if (beforeMessage_) beforeMessage_();
    PrintOutOfMemory(err_, label_);
  }
}

void ConsoleView::Release() {
  for (const HeldLines& lines : held_) Print(*lines.stream, lines.utf8Lines);
  held_.clear();
  if (outOfMemory_) {
    if (beforeMessage_) beforeMessage_();
    PrintOutOfMemory(err_, label_);
    outOfMemory_ = false;
  }
  deferred_ = false;
}

namespace {

// One file of a batch: its messages, held back, and its output's draft
// while it waits for the group's flush.
struct BatchFile {
  ConsoleView view;
  std::optional<engine::DraftedOutput> draft;
};

// Makes a group's drafts durable together, publishes them in input order,
// flushes each folder that got a name once, and then tells of the group's
// files in input order. Gives whether all of them were converted.
bool CommitGroup(std::vector<BatchFile>& group) {
  std::vector<engine::DraftedOutput*> drafts;
  for (BatchFile& file : group) {
    if (file.draft) drafts.push_back(&*file.draft);
  }
  engine::FlushDrafts(drafts);
  // Room made first: a file once named must not fail for want of it.
  std::vector<BatchFile*> published;
  std::vector<std::string> names;
  published.reserve(drafts.size());
  names.reserve(drafts.size());
  for (BatchFile& file : group) {
    if (!file.draft) continue;
    try {
      if (file.draft->Publish(file.view)) {
        published.push_back(&file);
        names.push_back(file.draft->OutputPath());
      }
    } catch (const engine::Exception& failure) {
      file.view.ShowFailure(failure);
    } catch (const std::bad_alloc&) {
      file.view.ShowOutOfMemory();
    }
  }
  engine::FlushFoldersOf(names);
  for (BatchFile* file : published) {
    try {
      file->view.ShowInfo(file->draft->SuccessText());
    } catch (const std::bad_alloc&) {
      file->view.ShowOutOfMemory();
    }
  }
  bool allDone = true;
  for (BatchFile& file : group) {
    file.view.Release();
    allDone = allDone && file.view.Converted();
  }
  group.clear();
  return allDone;
}

int RunUnguarded(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Terminal& terminal,
                 const ConvertRoutine& convert, const BatchLimits& limits) {
  const Arguments arguments = ParseArguments(args);
  if (!arguments.unknownOption.empty())
    return UsageError(err, std::string(ProgramName) + Utf8(UnknownOption) + arguments.unknownOption +
                                 Utf8(UnknownOptionEnd));
  if (arguments.showHelp) {
    out << Utf8(HelpText);
    return OutputStatus(out, err, ExitSuccess);
  }
  if (arguments.showVersion) {
    out << ProgramName << ' ' << ULVAR_VERSION << '\n';
    return OutputStatus(out, err, ExitSuccess);
  }
  if (arguments.files.empty()) return UsageError(err, std::string(ProgramName) + Utf8(NoFile));

  const std::size_t total = arguments.files.size();
  StatusLine status(err, terminal.columns, terminal.errIsTerminal && total > 1);
  engine::TextBuffer buffer;
  bool allDone = true;
  if (arguments.detectOnly) {
    for (std::size_t i = 0; i < total; ++i) {
      const std::string& file = arguments.files[i];
      try {
        RefillMemoryReserve();
        status.Show(i, total, file);
        const std::string enginePath = engine::DecodeUtf8Text(file);
        ConsoleView view(out, err, total > 1 ? file : std::string(), [&status] { status.Clear(); });
        if (engine::TargetToUtf8(enginePath) != file) {
          view.ShowError(std::string(engine::UnspellableNameText));
          allDone = false;
          continue;
        }
        try {
          const std::string result = engine::DetectEncoding(enginePath);
          status.Clear();
          out << file << '\t' << Utf8(result) << '\n' << std::flush;
          allDone = allDone && IsEncodingName(result);
        } catch (const engine::Exception& failure) {
          view.ShowFailure(failure);
          allDone = false;
        }
      } catch (const std::bad_alloc&) {
        status.Clear();
        PrintOutOfMemory(err, total > 1 ? file : std::string());
        allDone = false;
      }
    }
    status.Clear();
    return OutputStatus(out, err, allDone ? ExitSuccess : ExitFileFailed);
  }

  std::vector<BatchFile> group;
  group.reserve(std::max<std::size_t>(1, std::min(limits.files, total)));
  std::size_t groupDrafts = 0;
  std::uint64_t groupBytes = 0;
  for (std::size_t i = 0; i < total; ++i) {
    const std::string& file = arguments.files[i];
    // Out of memory anywhere in a file's turn, its name and its messages
    // included, fails that file alone.
    std::string enginePath;
    try {
      RefillMemoryReserve();
      status.Show(i, total, file);
      enginePath = engine::DecodeUtf8Text(file);
      group.push_back({ConsoleView(out, err, total > 1 ? file : std::string(), [&status] { status.Clear(); }),
                       std::nullopt});
    } catch (const std::bad_alloc&) {
      // Not even its entry fitted: the group so far goes first, then this.
      allDone = CommitGroup(group) && allDone;
      groupDrafts = 0;
      groupBytes = 0;
      status.Clear();
      PrintOutOfMemory(err, total > 1 ? file : std::string());
      allDone = false;
      continue;
    }
    BatchFile& entry = group.back();
    entry.view.Defer();
    try {
      // A name the engine cannot spell would reach another file, or none.
      if (engine::TargetToUtf8(enginePath) != file) {
        entry.view.ShowError(std::string(engine::UnspellableNameText));
      } else if (std::optional<engine::DraftedOutput> draft = convert(enginePath, buffer, entry.view)) {
        entry.draft.emplace(std::move(*draft));
      }
    } catch (const engine::Exception& failure) {
      entry.view.ShowFailure(failure);
    } catch (const std::bad_alloc&) {
      entry.view.ShowOutOfMemory();
    }
    if (entry.draft) {
      ++groupDrafts;
      groupBytes += entry.draft->Size();
    }
    if (groupDrafts >= limits.files || groupBytes >= limits.bytes || group.size() == group.capacity()) {
      allDone = CommitGroup(group) && allDone;
      groupDrafts = 0;
      groupBytes = 0;
    }
  }
  allDone = CommitGroup(group) && allDone;
  status.Clear();
  return OutputStatus(out, err, allDone ? ExitSuccess : ExitFileFailed);
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Terminal& terminal,
        const ConvertRoutine& convert, const BatchLimits& limits) {
  try {
    return RunUnguarded(args, out, err, terminal, convert, limits);
  } catch (const std::bad_alloc&) {
    PrintOutOfMemory(err, std::string());
    return ExitFileFailed;
  }
}

}  // namespace cli
