/*
 * Builds the batch window's texts on top of the summary's wording: the question asked before a
 * batch, each file's outcome joined into one line, and the summary box's text. JoinedLines puts a
 * period and a space between two lines unless the first already ends in one of . ! ? :.
 */
#include "front/batch_window_texts.h"

#include "front/batch_summary_texts.h"

namespace front {
namespace {

constexpr std::string_view QuestionStart = "Конвертировать "_w1251;
constexpr std::string_view FromFolder = " из папки «"_w1251;
constexpr std::string_view FromFolderEnd = "»?"_w1251;
constexpr std::string_view From = " из "_w1251;
// After "из", the genitive: "из 1 папки", "из 2 папок", "из 5 папок".
constexpr std::string_view FolderGenitive1 = "папки"_w1251;
constexpr std::string_view FolderGenitive2 = "папок"_w1251;

// The first line's end takes a period before the second line, unless it
// ends in a mark of its own.
bool EndsSentence(std::string_view line) {
  return !line.empty() && std::string_view(".!?:").find(line.back()) != std::string_view::npos;
}

std::string JoinedLines(std::string_view first, std::string_view second) {
  std::string line(first);
  // With no second line, the first comes back as it is, with no period added.
  if (second.empty()) return line;
  if (!EndsSentence(first)) line += '.';
  line += ' ';
  line += second;
  return line;
}

}  // namespace

std::string BatchQuestionText(std::size_t files, std::size_t folders, std::string_view folderName) {
  std::string text = std::string(QuestionStart) + FilesText(files);
  if (folders >= 2) {
    text += From;
    // CountedNoun picks the genitive form: 3 gives "папок", 21 gives "папки", so the question ends
    // "из 21 папки?".
    text += std::to_string(folders) + " " + std::string(CountedNoun(folders, FolderGenitive1, FolderGenitive2,
                                                                    FolderGenitive2));
    text += '?';
  } else if (!folderName.empty()) {
    text += FromFolder;
    text += folderName;
    text += FromFolderEnd;
  } else {
    text += '?';
  }
  return text;
}

std::string OutcomeLineText(const batch::FileOutcome& outcome) {
  return JoinedLines(outcome.firstLine, outcome.secondLine);
}

std::string OutOfMemoryLineText() {
  return JoinedLines(batch::OutOfMemoryFirstLine(), batch::OutOfMemorySecondLine());
}

std::string SummaryBoxText(const batch::BatchSummary& summary) {
  std::string text;
  if (summary.Total() > 0) {
    // A file that was never reached means the batch was stopped. A batch with no files gets no
    // heading, only the summary's not-found line.
    text = summary.Files(batch::OutcomeKind::NotReached) > 0 ? BatchStoppedText : BatchEndedText;
    text += '\n';
  }
  // SummaryText ends every line in "\n", but the box wants no break at its end, so the trailing
  // breaks are removed.
  text += SummaryText(summary);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace front
