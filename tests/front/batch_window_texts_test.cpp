// What the windows say around a batch: the question before it, with the
// count's noun and the folders' in their forms, and each file's line.
#include "front/batch_window_texts.h"

#include <string>

#include <gtest/gtest.h>

#include "batch/file_outcome.h"
#include "engine/code_pages.h"
#include "engine/decoders.h"

namespace {

using engine::operator""_w1251;

// The folder's name is used only when there are at most one folder and the name is not empty. With
// two or more folders their count is said after "из": 21 takes "папки" and 2 or 3 take "папок",
// forms unlike those of FoldersText. With neither a name nor folders, the question ends after the
// file count.
TEST(BatchQuestionText, SaysHowManyFilesAndWhere) {
  struct {
    std::size_t files;
    std::size_t folders;
    const char* folderName;
    const char* question;
  } const cases[] = {
      {48, 0, "Документы", "Конвертировать 48 файлов из папки «Документы»?"},
      {1, 1, "Документы", "Конвертировать 1 файл из папки «Документы»?"},
      {2, 0, "", "Конвертировать 2 файла?"},
      {11, 0, "", "Конвертировать 11 файлов?"},
      {21, 2, "", "Конвертировать 21 файл из 2 папок?"},
      {5, 21, "", "Конвертировать 5 файлов из 21 папки?"},
      {100000, 3, "x", "Конвертировать 100000 файлов из 3 папок?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.question);
    // The folder name is decoded from UTF-8 into the program's text before the call, and the
    // question is turned back into UTF-8 for the comparison.
    EXPECT_EQ(engine::TargetToUtf8(front::BatchQuestionText(c.files, c.folders, engine::DecodeUtf8Text(c.folderName))),
              c.question);
  }
}

// An empty second line leaves the first alone. A first line ending in "!" is joined to the second
// with a space. A first line ending in a letter gets ". " before the second.
TEST(OutcomeLineText, JoinsTheTwoLinesIntoOne) {
  struct {
    const char* first;
    const char* second;
    const char* line;
  } const cases[] = {
      {"Файл успешно конвертирован в /d/a_converted.txt", "", "Файл успешно конвертирован в /d/a_converted.txt"},
      {"Неизвестный формат файла!", "Формат KOI-8 программой не поддерживается",
       "Неизвестный формат файла! Формат KOI-8 программой не поддерживается"},
      {"Файл успешно конвертирован в /d/a_converted.txt", "Символов без соответствия в Windows-1251: 3.",
       "Файл успешно конвертирован в /d/a_converted.txt. Символов без соответствия в Windows-1251: 3."},
  };
  for (const auto& c : cases) {
    batch::FileOutcome outcome;
    outcome.firstLine = engine::DecodeUtf8Text(c.first);
    outcome.secondLine = engine::DecodeUtf8Text(c.second);
    EXPECT_EQ(engine::TargetToUtf8(front::OutcomeLineText(outcome)), c.line);
  }
  // The out-of-memory line needs no outcome, so it can be built for a file without one.
  EXPECT_EQ(engine::TargetToUtf8(front::OutOfMemoryLineText()), "Ошибка: Out of memory. Не хватило памяти.");
}

}  // namespace
