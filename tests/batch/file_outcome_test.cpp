// A file's outcome from the run's message: the kind a summary counts it as,
// and the run's two lines as they were.
#include "batch/file_outcome.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/code_pages.h"

namespace {

using batch::OutcomeKind;
using batch::RunMessage;
using engine::operator""_w1251;

// Each case runs through OutcomeOfMessage with "a_converted.txt" as this run's output and "a.txt"
// as the file. The message kind alone does not settle the outcome: an Error lands in Refused,
// OutputExists or Failed by its words, and the Notice here is Failed. Each text has at most one
// newline, which parts the first line from the second; with none, the second line is empty.
TEST(OutcomeOfMessage, SortsTheRunsMessagesIntoKinds) {
  // Per case: the name is only for the trace, the message and text are what the run showed, and
  // the last three are the expected outcome.
  struct {
    const char* name;
    RunMessage message;
    std::string text;
    OutcomeKind kind;
    std::string first;
    std::string second;
  } const cases[] = {
      {"success", RunMessage::Info, std::string("Файл успешно конвертирован в a_converted.txt"_w1251),
       OutcomeKind::Converted, std::string("Файл успешно конвертирован в a_converted.txt"_w1251), ""},
      {"success with substitutes", RunMessage::Info,
       std::string("Файл успешно конвертирован в a_converted.txt\nСимволов без соответствия в Windows-1251: 2 (заменены на «?»)."_w1251),
       OutcomeKind::ConvertedWithSubstitutes, std::string("Файл успешно конвертирован в a_converted.txt"_w1251),
       std::string("Символов без соответствия в Windows-1251: 2 (заменены на «?»)."_w1251)},
      {"refused with a reason", RunMessage::Error,
       std::string("Неизвестный формат файла!\nОшибка: файл слишком малый!"_w1251), OutcomeKind::Refused,
       std::string("Неизвестный формат файла!"_w1251), std::string("Ошибка: файл слишком малый!"_w1251)},
      {"refused without one", RunMessage::Error, std::string("Неизвестный формат файла!"_w1251),
       OutcomeKind::Refused, std::string("Неизвестный формат файла!"_w1251), ""},
      {"its output exists", RunMessage::Error, std::string("Файл a_converted.txt уже существует!"_w1251),
       OutcomeKind::OutputExists, std::string("Файл a_converted.txt уже существует!"_w1251), ""},
      // Another file's name in the same words is no output of this run.
      {"another name exists", RunMessage::Error, std::string("Файл b_converted.txt уже существует!"_w1251),
       OutcomeKind::Failed, std::string("Файл b_converted.txt уже существует!"_w1251), ""},
      {"missing", RunMessage::Error, std::string("Файл a.txt не найден!\nФайла с таким именем в папке нет."_w1251),
       OutcomeKind::Failed, std::string("Файл a.txt не найден!"_w1251),
       std::string("Файла с таким именем в папке нет."_w1251)},
      {"a failure", RunMessage::Notice,
       std::string("Ошибка: Stream write error\nНа диске не осталось места или исчерпана квота пользователя."_w1251),
       OutcomeKind::Failed, std::string("Ошибка: Stream write error"_w1251),
       std::string("На диске не осталось места или исчерпана квота пользователя."_w1251)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The output name and the file stay the same across all cases, so only the message and text
    // vary, and the file must come back unchanged.
    const batch::FileOutcome outcome = batch::OutcomeOfMessage(c.message, c.text, "a_converted.txt", "a.txt");
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.firstLine, c.first);
    EXPECT_EQ(outcome.secondLine, c.second);
    EXPECT_EQ(outcome.file, "a.txt");
  }
}

// Exactly three kinds count as done: both converted kinds and an earlier run's output. The loop
// checks that each of the other five does not.
TEST(FileOutcome, DoneOnlyWhenConvertedOrAnEarlierOutput) {
  EXPECT_TRUE(batch::IsDone(OutcomeKind::Converted));
  EXPECT_TRUE(batch::IsDone(OutcomeKind::ConvertedWithSubstitutes));
  EXPECT_TRUE(batch::IsDone(OutcomeKind::EarlierOutput));
  for (const OutcomeKind kind : {OutcomeKind::Refused, OutcomeKind::OutputExists, OutcomeKind::Failed,
                                 OutcomeKind::FolderUnreadable, OutcomeKind::NotReached}) {
    // The loop has no SCOPED_TRACE, so the kind's number in the failure text is what names the
    // kind that broke.
    EXPECT_FALSE(batch::IsDone(kind)) << static_cast<int>(kind);
  }
}

}  // namespace
