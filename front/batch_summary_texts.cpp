/*
 * Builds the batch summary as text from a BatchSummary and hands it out piece by piece through a
 * plain callback with a context pointer. The file and folder nouns and the line labels are
 * `_w1251` literals. Each count gets the noun form that CountedNoun picks. Refusal reasons are
 * swapped for the shorter phrases of ReasonPhrases. SummaryText gathers the pieces into one
 * string, and WriteSummary lets a caller send them elsewhere.
 */
#include "front/batch_summary_texts.h"

#include <array>
#include <charconv>
#include <utility>

namespace front {
namespace {

using batch::OutcomeKind;

// Each noun comes in three forms, for counts ending in one, in two to four, and all the rest, in
// the order CountedNoun takes them.
constexpr std::string_view File1 = "файл"_w1251;
constexpr std::string_view File2 = "файла"_w1251;
constexpr std::string_view File5 = "файлов"_w1251;
constexpr std::string_view Folder1 = "папка"_w1251;
constexpr std::string_view Folder2 = "папки"_w1251;
constexpr std::string_view Folder5 = "папок"_w1251;

constexpr std::string_view ConvertedLine = "Конвертировано: "_w1251;
constexpr std::string_view SubstitutesLine = "  из них с заменой символов на «?»: "_w1251;
constexpr std::string_view RefusedLine = "Не конвертировано из-за формата: "_w1251;
constexpr std::string_view OutputExistsLine = "Не конвертировано, результат уже существует: "_w1251;
constexpr std::string_view EarlierOutputLine = "Пропущено, это результаты прежней конвертации: "_w1251;
constexpr std::string_view FailedLine = "Не конвертировано из-за ошибки: "_w1251;
constexpr std::string_view FolderUnreadableLine = "Не удалось прочитать: "_w1251;
constexpr std::string_view NotReachedLine = "Не обработано, конвертация остановлена: "_w1251;
constexpr std::string_view NothingFound = "Файлов для конвертации не найдено"_w1251;
constexpr std::string_view GroupIndent = "  ";
constexpr std::string_view GroupDash = " — "_w1251;

// The reasons the engine refuses a file with, as its refusal's second line,
// and what the summary calls them. A reason the engine gains needs a row
// here; until it has one, the summary gives the reason as it stands.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> ReasonPhrases = {{
    {"Формат KOI-8 программой не поддерживается"_w1251, "Формат KOI-8 не поддерживается"_w1251},
    {"Русского текста слишком мало, чтобы отличить KOI-8 от Windows-1251"_w1251,
     "Не отличить KOI-8 от Windows-1251: мало русского текста"_w1251},
    {"Ошибка: файл слишком малый!"_w1251, "Файл меньше 8 байт"_w1251},
    {"Ошибка: файл слишком большой!"_w1251, "Файл больше 512 001 байта"_w1251},
    {"Ошибка: невозможный символ #0"_w1251, "В тексте нулевой байт"_w1251},
    {"Ошибка: файл начинается с неполной метки UTF-8 (EF BB без BF)"_w1251,
     "Неполная метка UTF-8 в начале файла"_w1251},
    {"", "Неизвестный формат"_w1251},
}};

// Passes each piece straight to the callback in call order and buffers nothing, so the callback
// sees the lines exactly as they are written.
class Writer {
 public:
  Writer(void (*write)(void*, std::string_view), void* context) : write_(write), context_(context) {}

  void Put(std::string_view piece) const { write_(context_, piece); }
  // The 24 bytes hold the 20 digits of the largest std::size_t, so to_chars always fits. For
  // example, 21 is written as "21", a space and the noun form for one.
  void PutCount(std::size_t count, std::string_view one, std::string_view two, std::string_view five) const {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), count).ptr;
    Put(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
    Put(" ");
    Put(CountedNoun(count, one, two, five));
  }
  // "<label><count> файлов" and the line's end, when the count is not 0.
  void PutFilesLine(std::string_view label, std::size_t count) const {
    // A kind that no file had leaves no line at all, not even one saying 0.
    if (count == 0) return;
    Put(label);
    PutCount(count, File1, File2, File5);
    Put("\n");
  }
  // "  <text> — <count> файлов" for each group, without a final period.
  void PutGroups(const std::vector<batch::OutcomeGroup>& groups, bool reasons) const {
    for (const batch::OutcomeGroup& group : groups) {
      // Groups with no files are skipped.
      if (group.files == 0) continue;
      // Only refusal reasons are mapped to phrases; failure causes are printed as they stand.
      std::string_view text = reasons ? RefusalReasonPhrase(group.text) : std::string_view(group.text);
      // At most one final period is dropped, because GroupDash and the count follow on the same
      // line.
      if (!text.empty() && text.back() == '.') text.remove_suffix(1);
      Put(GroupIndent);
      Put(text);
      Put(GroupDash);
      PutCount(group.files, File1, File2, File5);
      Put("\n");
    }
  }

 private:
  void (*write_)(void*, std::string_view);
  void* context_;
};

}  // namespace

// The last two digits are tested before the last digit. So 1, 21 and 101 take `one`; 2, 3, 4 and
// 22 take `two`; 11 to 14, 111 and 112 take `five`; 0, 5 to 20 and 25 take `five`.
std::string_view CountedNoun(std::size_t count, std::string_view one, std::string_view two, std::string_view five) {
  const std::size_t lastTwo = count % 100;
  const std::size_t last = count % 10;
  if (lastTwo >= 11 && lastTwo <= 14) return five;
  if (last == 1) return one;
  if (last >= 2 && last <= 4) return two;
  return five;
}

std::string FilesText(std::size_t count) {
  return std::to_string(count) + " " + std::string(CountedNoun(count, File1, File2, File5));
}

std::string FoldersText(std::size_t count) {
  return std::to_string(count) + " " + std::string(CountedNoun(count, Folder1, Folder2, Folder5));
}

// Searches the seven rows in order. A reason with no exact match comes back unchanged, as a view
// of the caller's string, so it lives only as long as that string does.
std::string_view RefusalReasonPhrase(std::string_view reason) {
  for (const auto& [engineReason, phrase] : ReasonPhrases) {
    if (engineReason == reason) return phrase;
  }
  return reason;
}

void WriteSummary(const batch::BatchSummary& summary, void (*write)(void* context, std::string_view piece),
                  void* context) {
  const Writer out(write, context);
  // A batch with no files gets the single nothing-found line and no counts.
  if (summary.Total() == 0) {
    out.Put(NothingFound);
    out.Put("\n");
    return;
  }
  // The converted count includes the files with substitutes, so the indented substitutes line that
  // follows is a part of it.
  out.PutFilesLine(ConvertedLine, summary.Files(OutcomeKind::Converted) +
                                      summary.Files(OutcomeKind::ConvertedWithSubstitutes));
  out.PutFilesLine(SubstitutesLine, summary.Files(OutcomeKind::ConvertedWithSubstitutes));
  out.PutFilesLine(RefusedLine, summary.Files(OutcomeKind::Refused));
  out.PutGroups(summary.RefusalReasons(), true);
  out.PutFilesLine(OutputExistsLine, summary.Files(OutcomeKind::OutputExists));
  out.PutFilesLine(EarlierOutputLine, summary.Files(OutcomeKind::EarlierOutput));
  out.PutFilesLine(FailedLine, summary.Files(OutcomeKind::Failed));
  out.PutGroups(summary.FailureCauses(), false);
  // Unreadable folders are counted with the folder nouns, not the file nouns.
  if (const std::size_t folders = summary.Files(OutcomeKind::FolderUnreadable)) {
    out.Put(FolderUnreadableLine);
    out.PutCount(folders, Folder1, Folder2, Folder5);
    out.Put("\n");
  }
  out.PutFilesLine(NotReachedLine, summary.Files(OutcomeKind::NotReached));
}

std::string SummaryText(const batch::BatchSummary& summary) {
  std::string text;
  // The lambda captures nothing, so it converts to the function pointer that WriteSummary takes.
  // The context pointer is `text`, which each piece is appended to.
  WriteSummary(
      summary, [](void* context, std::string_view piece) { static_cast<std::string*>(context)->append(piece); }, &text);
  return text;
}

}  // namespace front
