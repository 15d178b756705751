/*
 * Builds FileOutcome values from the run's messages and from fixed Windows-1251 texts. Each text
 * is split at its first line into a first and a second line. The out-of-memory lines are given as
 * views of static constants.
 */
#include "batch/file_outcome.h"

#include <utility>

#include "engine/code_pages.h"
#include "engine/conversion_run.h"
#include "engine/decoders.h"

namespace batch {
namespace {

using engine::operator""_w1251;

constexpr std::string_view EarlierOutputPrefix = "Файл пропущен: это результат конвертации файла "_w1251;
constexpr std::string_view FolderUnreadablePrefix = "Не удалось прочитать папку "_w1251;
constexpr std::string_view NotReachedText = "Не обработан: конвертация остановлена"_w1251;
constexpr std::string_view OutOfMemoryFirst = "Ошибка: Out of memory"_w1251;
constexpr std::string_view OutOfMemorySecond = "Не хватило памяти."_w1251;

// The second line is whatever follows the first line and the single character after it, so "A\nB"
// gives "A" and "B". Text with no further line gives an empty second line.
FileOutcome Outcome(OutcomeKind kind, std::string_view text, std::string file) {
  const std::string_view first = engine::FirstLine(text);
  const std::string_view second = first.size() < text.size() ? text.substr(first.size() + 1) : std::string_view();
  return {kind, std::string(first), std::string(second), std::move(file)};
}

}  // namespace

// The kind starts as Failed and only changes on a match, so Notice, and any Error other than the
// two known texts, stays a failure.
FileOutcome OutcomeOfMessage(RunMessage message, std::string_view text, const std::string& outputPath,
                             std::string file) {
  const std::string_view first = engine::FirstLine(text);
  OutcomeKind kind = OutcomeKind::Failed;
  if (message == RunMessage::Info) {
    // For example, Info text with a second line (the substitutes count) is
    // ConvertedWithSubstitutes, and Info text with only one line is Converted.
    kind = first.size() < text.size() ? OutcomeKind::ConvertedWithSubstitutes : OutcomeKind::Converted;
  } else if (message == RunMessage::Error && first == engine::UnknownFormatText) {
    kind = OutcomeKind::Refused;
  } else if (message == RunMessage::Error && first == engine::OutputExistsText(outputPath)) {
    kind = OutcomeKind::OutputExists;
  }
  return Outcome(kind, text, std::move(file));
}

FileOutcome FailureOutcome(std::string_view text, std::string file) {
  return Outcome(OutcomeKind::Failed, text, std::move(file));
}

FileOutcome EarlierOutputOutcome(const std::string& source, std::string file) {
  // The UTF-8 source is decoded so that the whole first line is Windows-1251. This outcome has no
  // second line.
  return {OutcomeKind::EarlierOutput, std::string(EarlierOutputPrefix) + engine::DecodeUtf8Text(source), {},
          std::move(file)};
}

FileOutcome FolderUnreadableOutcome(std::string cause, std::string folder) {
  // The folder stays UTF-8 in `file` and is decoded only in the first line. The cause becomes the
  // second line.
  return {OutcomeKind::FolderUnreadable, std::string(FolderUnreadablePrefix) + engine::DecodeUtf8Text(folder),
          std::move(cause), std::move(folder)};
}

FileOutcome NotReachedOutcome(std::string file) {
  return {OutcomeKind::NotReached, std::string(NotReachedText), {}, std::move(file)};
}

// These views refer to static constants, so callers may keep them.
std::string_view OutOfMemoryFirstLine() { return OutOfMemoryFirst; }
std::string_view OutOfMemorySecondLine() { return OutOfMemorySecond; }

}  // namespace batch
