// The shared batch layer, as a front end hears it: every file's outcome, of
// each kind, in input order, counted in the summary, with the run's own
// first and second lines; a stop leaves the files after it not reached.
#include "batch/batch_run.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/batch_summary.h"
#include "engine/code_pages.h"
#include "engine/errors.h"
#include "engine/failure_causes.h"
#include "tests/support/temp_folder.h"

namespace {

using batch::OutcomeKind;
using testing_support::ListFolder;
using testing_support::TempFolder;

// «Привет» CR LF «мир» in Windows-1251, in UTF-8 with a Greek letter past
// Windows-1251, and in KOI8-R, which is refused.
const std::string Win1251Text = "\xCF\xF0\xE8\xE2\xE5\xF2\r\n\xEC\xE8\xF0";
const std::string GreekText = "\xEF\xBB\xBF\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xCE\xB1";
const std::string Koi8Text = "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2! \xEB\xC1\xCB \xC4\xC5\xCC\xC1?";

const char* KindName(OutcomeKind kind) {
  switch (kind) {
    case OutcomeKind::Converted: return "Converted";
    case OutcomeKind::ConvertedWithSubstitutes: return "ConvertedWithSubstitutes";
    case OutcomeKind::Refused: return "Refused";
    case OutcomeKind::OutputExists: return "OutputExists";
    case OutcomeKind::EarlierOutput: return "EarlierOutput";
    case OutcomeKind::Failed: return "Failed";
    case OutcomeKind::FolderUnreadable: return "FolderUnreadable";
    case OutcomeKind::NotReached: return "NotReached";
  }
  return "?";
}

// A report that writes down every call, texts in UTF-8: "begins 0/2 a.txt",
// "a.txt Converted | <first line> | <second line>".
class RecordingReport : public batch::BatchReport {
 public:
  std::vector<std::string> log;
  std::size_t prepared = 0;
  // Asks to stop before the turn of this many files.
  std::size_t stopAfter = static_cast<std::size_t>(-1);

  void FileBegins(std::size_t done, std::size_t total, const std::string& file) override {
    log.push_back("begins " + std::to_string(done) + "/" + std::to_string(total) + " " + file);
    turns_ = done;
  }
  void Prepare(const batch::FileOutcome& outcome, std::string& telling) override {
    ++prepared;
    telling = outcome.file + " " + KindName(outcome.kind) + " | " + engine::TargetToUtf8(outcome.firstLine) +
              " | " + engine::TargetToUtf8(outcome.secondLine);
  }
  void Tell(const batch::FileOutcome&, std::string telling) noexcept override { log.push_back(std::move(telling)); }
  void TellOutOfMemory(const std::string& file) noexcept override { log.push_back(file + " out of memory"); }
  bool StopRequested() override { return !log.empty() && turns_ + 1 >= stopAfter; }

 private:
  std::size_t turns_ = 0;
};

// The log's tellings alone, without the turns.
std::vector<std::string> Told(const std::vector<std::string>& log) {
  std::vector<std::string> told;
  for (const std::string& line : log) {
    if (line.rfind("begins ", 0) != 0) told.push_back(line);
  }
  return told;
}

TEST(ConvertBatch, TellsEachKindOfOutcomeWithTheRunsLines) {
  const TempFolder folder;
  const std::string at = folder.Path().string() + "/";
  struct {
    const char* name;
    std::string bytes;  // none: no file
    bool present;
    std::string told;   // after "<path> "
  } const cases[] = {
      {"converted", Win1251Text, true, "Converted | Файл успешно конвертирован в " + at + "converted_converted.txt | "},
      {"substitutes", GreekText, true,
       "ConvertedWithSubstitutes | Файл успешно конвертирован в " + at +
           "substitutes_converted.txt | Символов без соответствия в Windows-1251: 1 (заменены на «?»)."},
      {"KOI-8", Koi8Text, true, "Refused | Неизвестный формат файла! | Формат KOI-8 программой не поддерживается"},
      {"too small", "abc", true, "Refused | Неизвестный формат файла! | Ошибка: файл слишком малый!"},
      {"zero byte", std::string("abc\0defgh", 9), true,
       "Refused | Неизвестный формат файла! | Ошибка: невозможный символ #0"},
      {"broken mark", "\xEF\xBB\x41" "bcdefgh", true,
       "Refused | Неизвестный формат файла! | Ошибка: файл начинается с неполной метки UTF-8 (EF BB без BF)"},
      {"too big", std::string(512'002, 'a'), true, "Refused | Неизвестный формат файла! | Ошибка: файл слишком большой!"},
      {"nothing behind the mark", std::string("\xEF\xBB\xBF\0\0\0\0\0", 8), true,
       "Refused | Неизвестный формат файла! | "},
      {"missing", "", false, "Failed | Файл " + at + "missing.txt не найден! | Файла с таким именем в папке нет."},
  };
  batch::BatchFiles files;
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    const std::string path = at + c.name + ".txt";
    if (c.present) folder.Write(std::string(c.name) + ".txt", c.bytes);
    files.files.push_back(path);
    expected.push_back(path + " " + c.told);
  }
  // An output that exists already: kept, and told so.
  folder.Write("exists.txt", Win1251Text);
  folder.Write("exists_converted.txt", "kept");
  files.files.push_back(at + "exists.txt");
  expected.push_back(at + "exists.txt OutputExists | Файл " + at + "exists_converted.txt уже существует! | ");

  RecordingReport report;
  const batch::BatchSummary summary = batch::ConvertBatch(files, report, engine::DraftConversion, {2, 1 << 20});
  const std::vector<std::string> told = Told(report.log);
  ASSERT_EQ(told.size(), expected.size());
  for (std::size_t i = 0; i < told.size(); ++i) {
    SCOPED_TRACE(files.files[i]);
    EXPECT_EQ(told[i], expected[i]);
  }
  EXPECT_EQ(summary.Files(OutcomeKind::Converted), 1u);
  EXPECT_EQ(summary.Files(OutcomeKind::ConvertedWithSubstitutes), 1u);
  EXPECT_EQ(summary.Files(OutcomeKind::Refused), 6u);
  EXPECT_EQ(summary.Files(OutcomeKind::Failed), 1u);
  EXPECT_EQ(summary.Files(OutcomeKind::OutputExists), 1u);
  EXPECT_EQ(summary.Total(), 10u);
  EXPECT_FALSE(summary.AllDone());
  EXPECT_EQ(testing_support::ReadBytes(folder.File("exists_converted.txt")), "kept");
}

// Each file's turn is announced before its outcome, and outcomes come in
// input order, a group's once the group is committed.
TEST(ConvertBatch, TellsInInputOrderAfterEachGroup) {
  const TempFolder folder;
  batch::BatchFiles files;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) files.files.push_back(folder.Write(name, Win1251Text));
  RecordingReport report;
  const batch::BatchSummary summary = batch::ConvertBatch(files, report, engine::DraftConversion, {2, 1 << 20});
  const auto converted = [&](const std::string& name) {
    return folder.File(name + ".txt") + " Converted | Файл успешно конвертирован в " + folder.File(name + "_converted.txt") +
           " | ";
  };
  EXPECT_EQ(report.log, (std::vector<std::string>{
                            "begins 0/3 " + files.files[0], "begins 1/3 " + files.files[1], converted("a"),
                            converted("b"), "begins 2/3 " + files.files[2], converted("c")}));
  EXPECT_TRUE(summary.AllDone());
  EXPECT_EQ(ListFolder(folder.Path()), "a.txt a_converted.txt b.txt b_converted.txt c.txt c_converted.txt");
}

// Outcomes decided before the batch (an earlier output, a folder that could
// not be read) are told as they are, and nothing is converted for them: a
// second run over a file and its output.
TEST(ConvertBatch, TellsDecidedOutcomesUnconverted) {
  const TempFolder folder;
  batch::BatchFiles files;
  files.files = {folder.Write("a.txt", Win1251Text), folder.Write("a_converted.txt", Win1251Text),
                 folder.File("locked")};
  files.decided = {std::nullopt, batch::EarlierOutputOutcome(files.files[0], files.files[1]),
                   batch::FolderUnreadableOutcome(engine::CauseText(engine::FailureCause::Found(
                                                      engine::FailureCause::Kind::NoPermission)),
                                                  files.files[2])};
  RecordingReport report;
  const batch::BatchSummary summary = batch::ConvertBatch(files, report, engine::DraftConversion, {});
  EXPECT_EQ(Told(report.log),
            (std::vector<std::string>{
                files.files[0] + " OutputExists | Файл " + files.files[1] + " уже существует! | ",
                files.files[1] + " EarlierOutput | Файл пропущен: это результат конвертации файла " + files.files[0] + " | ",
                files.files[2] + " FolderUnreadable | Не удалось прочитать папку " + files.files[2] +
                    " | Нет прав на доступ к файлу или к его папке."}));
  EXPECT_EQ(summary.Files(OutcomeKind::EarlierOutput), 1u);
  EXPECT_EQ(summary.Files(OutcomeKind::FolderUnreadable), 1u);
  EXPECT_FALSE(summary.AllDone());
  // The earlier output was not converted again: no _converted_converted.
  EXPECT_EQ(ListFolder(folder.Path()), "a.txt a_converted.txt");
  EXPECT_EQ(testing_support::ReadBytes(files.files[1]), Win1251Text);
}

// Stopping ends the batch after the file in hand: its output is whole and
// told, and every file after it is told that it was not reached.
TEST(ConvertBatch, StoppedLeavesTheRestNotReached) {
  const TempFolder folder;
  batch::BatchFiles files;
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) files.files.push_back(folder.Write(name, Win1251Text));
  RecordingReport report;
  report.stopAfter = 2;
  const batch::BatchSummary summary = batch::ConvertBatch(files, report, engine::DraftConversion, {});
  const std::vector<std::string> told = Told(report.log);
  ASSERT_EQ(told.size(), 4u);
  EXPECT_EQ(told[2], files.files[2] + " NotReached | Не обработан: конвертация остановлена | ");
  EXPECT_EQ(told[3], files.files[3] + " NotReached | Не обработан: конвертация остановлена | ");
  EXPECT_EQ(summary.Files(OutcomeKind::Converted), 2u);
  EXPECT_EQ(summary.Files(OutcomeKind::NotReached), 2u);
  EXPECT_EQ(ListFolder(folder.Path()), "a.txt a_converted.txt b.txt b_converted.txt c.txt d.txt");
}

// The engine's failures outside the stream family end the file's turn with
// the failure and its cause, and the next file is taken.
TEST(ConvertBatch, TellsAnEngineFailureWithItsCause) {
  const TempFolder folder;
  batch::BatchFiles files;
  files.files = {folder.Write("a.txt", Win1251Text), folder.Write("b.txt", Win1251Text)};
  const auto convert = [&](const std::string& path, engine::TextBuffer& buffer, engine::ConversionView& view) {
    if (path == files.files[0]) throw engine::EInOutError("I/O error", engine::FailureCause::Found(engine::FailureCause::Kind::DiskUnavailable));
    return engine::DraftConversion(path, buffer, view);
  };
  RecordingReport report;
  const batch::BatchSummary summary = batch::ConvertBatch(files, report, convert, {});
  EXPECT_EQ(Told(report.log)[0], files.files[0] + " Failed | Ошибка: I/O error | "
                                                   "Диск отключён, не готов или сообщил об ошибке чтения или записи.");
  ASSERT_EQ(summary.FailureCauses().size(), 2u);  // running out of memory, always first, and this
  EXPECT_EQ(summary.FailureCauses()[1].files, 1u);
  EXPECT_EQ(summary.Files(OutcomeKind::Converted), 1u);
}

}  // namespace
