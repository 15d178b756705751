// The summary's words: each count with its noun in the right form, a line a
// kind of outcome that some file ended in, the refusals by reason and the
// failures by cause.
#include "front/batch_summary_texts.h"

#include <string>

#include <gtest/gtest.h>

#include "batch/batch_summary.h"
#include "batch/file_outcome.h"
#include "engine/code_pages.h"
#include "engine/encoding_detection.h"

namespace {

using batch::FileOutcome;
using batch::OutcomeKind;
using engine::operator""_w1251;

// In these cases a count ending in 1 takes the singular form, one ending in 2 to 4 the "few" form,
// and any other the "many" form. 11 to 14, and 111 and 112, take the "many" form because their
// last two digits decide. 101 and 1004 show that only the last digits matter, not the size of the
// number.
TEST(FilesText, GivesTheNounItsFormForTheCount) {
  struct {
    std::size_t count;
    const char* files;
    const char* folders;
  } const cases[] = {
      {0, "0 файлов", "0 папок"},     {1, "1 файл", "1 папка"},       {2, "2 файла", "2 папки"},
      {4, "4 файла", "4 папки"},      {5, "5 файлов", "5 папок"},     {11, "11 файлов", "11 папок"},
      {12, "12 файлов", "12 папок"},  {14, "14 файлов", "14 папок"},  {21, "21 файл", "21 папка"},
      {22, "22 файла", "22 папки"},   {25, "25 файлов", "25 папок"},  {101, "101 файл", "101 папка"},
      {111, "111 файлов", "111 папок"}, {112, "112 файлов", "112 папок"}, {1004, "1004 файла", "1004 папки"},
  };
  // Files and folders are checked for each count together, so both nouns follow one rule. The
  // trace names the count of a failing case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(engine::TargetToUtf8(front::FilesText(c.count)), c.files);
    EXPECT_EQ(engine::TargetToUtf8(front::FoldersText(c.count)), c.folders);
  }
}

// Known reasons are given as Windows-1251 bytes through the _w1251 literal. Koi8Or1251Text is
// taken as the engine spells it. An empty reason gets a general phrase, and a reason the table
// does not know comes back unchanged.
TEST(RefusalReasonPhrase, NamesEachReasonAndKeepsOneItDoesNotKnow) {
  struct {
    std::string reason;
    const char* phrase;
  } const cases[] = {
      {std::string("Формат KOI-8 программой не поддерживается"_w1251), "Формат KOI-8 не поддерживается"},
      {std::string(engine::Koi8Or1251Text), "Не отличить KOI-8 от Windows-1251: мало русского текста"},
      {std::string("Ошибка: файл слишком малый!"_w1251), "Файл меньше 8 байт"},
      {std::string("Ошибка: файл слишком большой!"_w1251), "Файл больше 512 001 байта"},
      {std::string("Ошибка: невозможный символ #0"_w1251), "В тексте нулевой байт"},
      {std::string("Ошибка: файл начинается с неполной метки UTF-8 (EF BB без BF)"_w1251),
       "Неполная метка UTF-8 в начале файла"},
      {"", "Неизвестный формат"},
      {std::string("Новая причина"_w1251), "Новая причина"},
  };
  // The phrase comes out in Windows-1251 and is turned back into UTF-8 before it is compared with
  // the literal.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phrase);
    EXPECT_EQ(engine::TargetToUtf8(front::RefusalReasonPhrase(c.reason)), c.phrase);
  }
}

// The second line comes first among the arguments because it carries a refusal's reason or a
// failure's cause. The first line defaults to "x", and every outcome is for "f.txt".
FileOutcome Outcome(OutcomeKind kind, std::string_view second, std::string_view first = "x") {
  return {kind, std::string(first), std::string(second), "f.txt"};
}

// Counts each outcome as a batch would: made ready, then counted.
batch::BatchSummary SummaryOf(const std::vector<FileOutcome>& outcomes, std::size_t outOfMemory = 0) {
  batch::BatchSummary summary;
  for (const FileOutcome& outcome : outcomes) {
    // Expect comes before Count for each outcome. PassesOverGroupsOfNoFile shows that Expect
    // without Count leaves a group that counts nothing.
    summary.Expect(outcome);
    summary.Count(outcome);
  }
  // Losses for want of memory have no outcome to expect, so they are counted with no file, reason
  // or line.
  for (std::size_t i = 0; i < outOfMemory; ++i) summary.CountOutOfMemory();
  return summary;
}

// In "every kind", two Converted and one ConvertedWithSubstitutes give 3 converted, with the
// substitute one also in its own subline. The four refusals are grouped by reason: KOI-8 twice,
// too small once, and the empty reason once as "Неизвестный формат". The error line counts 2, the
// disk-full failure and the one loss for memory. A batch with no file gets a single line of its
// own.
TEST(SummaryText, SaysEachKindThatSomeFileEndedIn) {
  const std::string koi8(std::string("Формат KOI-8 программой не поддерживается"_w1251));
  const std::string small(std::string("Ошибка: файл слишком малый!"_w1251));
  const std::string diskFull(std::string("На диске не осталось места или исчерпана квота пользователя."_w1251));
  struct {
    const char* name;
    std::vector<FileOutcome> outcomes;
    std::size_t outOfMemory;
    const char* text;
  } const cases[] = {
      {"no file", {}, 0, "Файлов для конвертации не найдено\n"},
      {"one converted", {Outcome(OutcomeKind::Converted, "")}, 0, "Конвертировано: 1 файл\n"},
      {"every kind",
       {Outcome(OutcomeKind::Converted, ""), Outcome(OutcomeKind::ConvertedWithSubstitutes, "2 «?»"),
        Outcome(OutcomeKind::Converted, ""), Outcome(OutcomeKind::Refused, koi8), Outcome(OutcomeKind::Refused, small),
        Outcome(OutcomeKind::Refused, koi8), Outcome(OutcomeKind::Refused, ""),
        Outcome(OutcomeKind::OutputExists, ""), Outcome(OutcomeKind::EarlierOutput, ""),
        Outcome(OutcomeKind::EarlierOutput, ""), Outcome(OutcomeKind::Failed, diskFull),
        Outcome(OutcomeKind::FolderUnreadable, "x"), Outcome(OutcomeKind::NotReached, ""),
        Outcome(OutcomeKind::NotReached, "")},
       1,
       "Конвертировано: 3 файла\n"
       "  из них с заменой символов на «?»: 1 файл\n"
       "Не конвертировано из-за формата: 4 файла\n"
       "  Формат KOI-8 не поддерживается — 2 файла\n"
       "  Файл меньше 8 байт — 1 файл\n"
       "  Неизвестный формат — 1 файл\n"
       "Не конвертировано, результат уже существует: 1 файл\n"
       "Пропущено, это результаты прежней конвертации: 2 файла\n"
       "Не конвертировано из-за ошибки: 2 файла\n"
       "  Не хватило памяти — 1 файл\n"
       "  На диске не осталось места или исчерпана квота пользователя — 1 файл\n"
       "Не удалось прочитать: 1 папка\n"
       "Не обработано, конвертация остановлена: 2 файла\n"},
      // A failure with no cause is grouped by its own line.
      {"a failure without a cause", {Outcome(OutcomeKind::Failed, "", "Ошибка: Stream write error"_w1251)}, 0,
       "Не конвертировано из-за ошибки: 1 файл\n  Ошибка: Stream write error — 1 файл\n"},
  };
  // Lines come in a fixed order by kind, not in the order outcomes arrived. In "every kind" the
  // refusals come after all the conversions even though the outcomes are mixed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(engine::TargetToUtf8(front::SummaryText(SummaryOf(c.outcomes, c.outOfMemory))), c.text);
  }
}

// A group made ready for a file whose outcome then changed (a success whose
// naming failed) counts nothing and is not said.
TEST(SummaryText, PassesOverGroupsOfNoFile) {
  batch::BatchSummary summary;
  // Expected but never counted, as when a converted file's naming then failed.
  summary.Expect(Outcome(OutcomeKind::Failed, std::string("Файл занят другой программой."_w1251)));
  const FileOutcome converted = Outcome(OutcomeKind::Converted, "");
  summary.Expect(converted);
  summary.Count(converted);
  EXPECT_EQ(engine::TargetToUtf8(front::SummaryText(summary)), "Конвертировано: 1 файл\n");
}

}  // namespace
