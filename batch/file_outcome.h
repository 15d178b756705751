// File: batch/file_outcome.h
//
// How one file of a batch ended, as a value every front end can tell in its
// own way: printed by the command line, listed and counted by a window. A
// file's outcome is what the run said of it, its first and second lines
// exactly as the run gave them (Windows-1251), sorted into the kinds a
// summary counts.
#pragma once

#include <string>
#include <string_view>

namespace batch {

enum class OutcomeKind : unsigned char {
  Converted,                 // the output has its name, every character kept
  ConvertedWithSubstitutes,  // the same, some characters made «?» (the second line counts them)
  Refused,                   // "Неизвестный формат файла!", the reason on the second line
  OutputExists,              // "Файл <output> уже существует!": nothing written
  EarlierOutput,             // the output of another file of the batch: skipped
  Failed,                    // the file could not be read or written; the cause on the second line
  FolderUnreadable,          // a folder of the batch that could not be listed; the cause on the second line
  NotReached,                // the batch was stopped before this file's turn
};

struct FileOutcome {
  OutcomeKind kind = OutcomeKind::Failed;
  std::string firstLine;   // Windows-1251
  std::string secondLine;  // Windows-1251; may be empty
  std::string file;        // as the batch was given it (UTF-8)
};

// True for the kinds that leave an output under its name.
constexpr bool IsConverted(OutcomeKind kind) {
  return kind == OutcomeKind::Converted || kind == OutcomeKind::ConvertedWithSubstitutes;
}

// True for the kinds a batch counts as done as asked: converted, or
// skipped because it is an earlier run's output already.
constexpr bool IsDone(OutcomeKind kind) { return IsConverted(kind) || kind == OutcomeKind::EarlierOutput; }

// Which of the run's calls gave a message.
enum class RunMessage : unsigned char { Error, Info, Notice };

// The outcome of `file` from the run's message `text` (Windows-1251, one or
// two lines), given by `message`, for a run whose output would be
// `outputPath`: a ShowInfo is a conversion, with substitutes when it has a
// second line; a ShowError is a refusal when its first line is "Неизвестный
// формат файла!", an existing output when it is OutputExistsText of
// `outputPath`, and a failure otherwise (a missing file, a name Windows-1251
// cannot spell); a ShowNotice is a failure.
FileOutcome OutcomeOfMessage(RunMessage message, std::string_view text, const std::string& outputPath,
                             std::string file);

// The outcome of a file whose turn ended with the engine's failure text
// `text` (engine::FailureNoticeText): a failure.
FileOutcome FailureOutcome(std::string_view text, std::string file);

// The outcome of a file that is the output of `source`, another file of the
// same batch (UTF-8 both): "Файл пропущен: это результат конвертации файла
// <source>".
FileOutcome EarlierOutputOutcome(const std::string& source, std::string file);

// The outcome of a folder of the batch that could not be listed: "Не
// удалось прочитать папку <folder>", with `cause` (engine::CauseText) under
// it.
FileOutcome FolderUnreadableOutcome(std::string cause, std::string folder);

// The outcome of a file not reached because the batch was stopped: "Не
// обработан: конвертация остановлена".
FileOutcome NotReachedOutcome(std::string file);

// The two lines a file whose turn ran out of memory is told, Windows-1251:
// "Ошибка: Out of memory" and "Не хватило памяти.".
std::string_view OutOfMemoryFirstLine();
std::string_view OutOfMemorySecondLine();

}  // namespace batch
