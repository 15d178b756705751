// Short notes of ordinary Russian: a line or two, as people keep them. In
// so little text Windows-1251 and KOI8-R often count the same letter pairs,
// and the tie used to go to KOI-8 whatever the text was.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/code_pages.h"
#include "engine/conversion_run.h"
#include "engine/encoding_detection.h"
#include "engine/text_holders.h"
#include "tests/support/recording_view.h"
#include "tests/support/reference_rules.h"
#include "tests/support/single_byte.h"
#include "tests/support/temp_folder.h"

namespace testing_support {
// tests/engine/short_russian_lines.txt, one note a line, built into the
// program so that it needs no source tree where it runs (Wine included).
extern const char ShortRussianLines[];
}  // namespace testing_support

namespace {

using engine::operator""_w1251;
using engine::TargetToUtf8;
using testing_support::ToSingleByte;

const std::string Koi8 = "Формат KOI-8 программой не поддерживается";
const std::string Koi8Or1251 = "Русского текста слишком мало, чтобы отличить KOI-8 от Windows-1251";

// The three ways a note is typed, made from its Windows-1251 bytes.
enum class Form { AsWritten, AllSmall, AllCapitals };

std::string InForm(std::string text1251, Form form) {
  for (char& c : text1251) {
    const auto byte = static_cast<unsigned char>(c);
    const bool capital = (byte >= 0xC0 && byte <= 0xDF) || byte == 0xA8 || (byte >= 'A' && byte <= 'Z');
    const bool small = byte >= 0xE0 || byte == 0xB8 || (byte >= 'a' && byte <= 'z');
    // Each letter's pair is 0x20 away, but Ё's and ё's 0x10.
    const int step = byte == 0xA8 || byte == 0xB8 ? 0x10 : 0x20;
    if (form == Form::AllSmall && capital) c = static_cast<char>(byte + step);
    if (form == Form::AllCapitals && small) c = static_cast<char>(byte - step);
  }
  return text1251;
}

// A note in the code page: the UTF-8 text through the host's conversions.
std::string Encode(const std::string& utf8, Form form, const char* codePage) {
  return ToSingleByte(TargetToUtf8(InForm(ToSingleByte(utf8, "CP1251"), form)), codePage);
}

// What a run makes of a file: the bytes written, or the message refusing it.
struct Outcome {
  std::string output;
  std::string refusal;
};

Outcome ConvertNote(const std::string& bytes) {
  testing_support::TempFolder folder;
  testing_support::RecordingView view;
  engine::TextBuffer buffer;
  const std::string input = folder.Write("note.txt", bytes);
  engine::ConvertFile(input, buffer, view);
  Outcome outcome;
  const std::string output = engine::OutputPathFor(input);
  if (engine::FileIsPresent(output)) outcome.output = testing_support::ReadBytes(output);
  for (const std::string& entry : view.log) {
    if (entry.starts_with("ShowError ")) outcome.refusal = entry.substr(std::string_view("ShowError ").size());
  }
  return outcome;
}

// Each note, with CR LF after it as a saved note has, in each form and code
// page: read right where the case tells, refused where it cannot, and saying
// KOI-8 only where that is known.
TEST(ShortNotes, AreReadByTheirLetterCase) {
  struct Expected {
    std::string cp1251, cp866, koi8;
  };
  struct {
    const char* name;
    const char* note;
    Expected expected;
  } const cases[] = {
      // Ties of Windows-1251 and KOI8-R, which all used to go to KOI-8.
      {"title case", "Вынести мусор", {"Win1251", "CP866", Koi8}},
      {"title case, names", "Михайлов Сергей Николаевич", {"Win1251", "CP866", Koi8}},
      {"title case, a one-letter word first", "Я свободен", {Koi8Or1251, "CP866", Koi8}},
      {"all small", "перенеси встречу на вечер", {Koi8Or1251, "CP866", Koi8}},
      {"all small, tied in KOI8-R too", "хорошо, сделаю", {Koi8Or1251, "CP866", Koi8Or1251}},
      {"all capitals", "ОСТОРОЖНО!", {Koi8Or1251, "CP866", Koi8}},
      {"all capitals, tied in KOI8-R too", "НЕ КУРИТЬ", {Koi8Or1251, "CP866", Koi8Or1251}},
      {"mixed with Latin words", "Ключ от Windows", {"Win1251", "CP866", Koi8}},
      {"mixed with Latin, an e-mail", "Пиши на ivan.petrov@mail.ru", {"Win1251", "CP866", Koi8}},
      {"with yo", "Всё будет хорошо", {"Win1251", "CP866", Koi8}},
      {"with yo first", "Ёмкость для воды на 20 литров", {"Win1251", "CP866", Koi8}},
      {"one word", "Здравствуйте", {"Win1251", "CP866", Koi8}},
      {"one word, all capitals", "ОТКРЫТО", {Koi8Or1251, "CP866", Koi8}},
      // No tie: as it always was.
      {"a sentence Windows-1251 wins outright", "Купить хлеба и молока", {"Win1251", "CP866", Koi8}},
  };
  for (const auto& c : cases) {
    for (const auto& [codePage, expected] :
         {std::pair{"CP1251", c.expected.cp1251}, {"CP866", c.expected.cp866}, {"KOI8-R", c.expected.koi8}}) {
      SCOPED_TRACE(std::string(c.name) + ", " + codePage);
      const std::string bytes = Encode(c.note, Form::AsWritten, codePage) + "\r\n";
      const Outcome outcome = ConvertNote(bytes);
      EXPECT_EQ(TargetToUtf8(engine::DetectEncodingOf(bytes)), expected);
      if (expected == "Win1251" || expected == "CP866") {
        EXPECT_EQ(TargetToUtf8(outcome.output), std::string(c.note) + "  \r\n");
        EXPECT_EQ(outcome.refusal, "");
      } else {
        EXPECT_EQ(outcome.output, "");
        EXPECT_EQ(outcome.refusal, "Неизвестный формат файла!\n" + expected);
      }
    }
  }
}

// The verdict that gave every tie of Windows-1251 and KOI8-R to KOI-8, from
// the same counts.
std::string TieBlindReading(std::string_view bytes) {
  const std::string reading = testing_support::ReferenceReading(bytes);
  const auto scores = testing_support::ReferencePairScores(bytes);
  const long best = std::max({scores.cp866, scores.cp1251, scores.koi8});
  const bool tie = best > 0 && scores.cp1251 == best && scores.koi8 == best;
  const bool fromStatistic = reading == "Win1251" || reading == engine::Koi8Or1251Text ||
                             reading == "Формат KOI-8 программой не поддерживается"_w1251;
  return tie && fromStatistic ? std::string("Формат KOI-8 программой не поддерживается"_w1251) : reading;
}

bool IsRefusal(const std::string& reading) {
  return std::find(engine::EncodingNames.begin(), engine::EncodingNames.end(), reading) == engine::EncodingNames.end();
}

// A reading that decodes the code page's letters as what they are; KOI8-R
// has none, for it is refused.
bool IsRight(const std::string& reading, const char* codePage) {
  if (std::string_view(codePage) == "CP1251") return reading == "Win1251";
  if (std::string_view(codePage) == "CP866") return reading == "CP866" || reading == "ASCII";
  return false;
}

// Every note of the collection between 8 and 120 bytes, as written, all
// small and all capitals, in the three code pages, against the verdict that
// gave every tie to KOI-8.
TEST(ShortNotes, CollectionIsReadAsWrittenAndNothingIsMisread) {
  std::vector<std::string> notes;
  std::istringstream lines(testing_support::ShortRussianLines);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) notes.push_back(line);
  }
  ASSERT_GT(notes.size(), 1'000u);

  const std::pair<Form, const char*> forms[] = {
      {Form::AsWritten, "as written"}, {Form::AllSmall, "all small"}, {Form::AllCapitals, "ALL CAPITALS"}};
  std::ostringstream table;
  table << "| code page | form | notes | refused before | refused now | misread before | misread now |\n";
  for (const char* codePage : {"CP1251", "CP866", "KOI8-R"}) {
    for (const auto& [form, formName] : forms) {
      std::size_t count = 0, refusedBefore = 0, refusedNow = 0, misreadBefore = 0, misreadNow = 0;
      for (const std::string& note : notes) {
        const std::string bytes = Encode(note, form, codePage);
        if (bytes.size() < 8 || bytes.size() > 120) continue;
        ++count;
        const std::string before = TieBlindReading(bytes);
        const std::string now = engine::ConversionReadingOf(bytes);
        ASSERT_EQ(TargetToUtf8(now), TargetToUtf8(testing_support::ReferenceReading(bytes))) << note;
        const bool misreadNowHere = !IsRefusal(now) && !IsRight(now, codePage);
        refusedBefore += IsRefusal(before);
        refusedNow += IsRefusal(now);
        misreadBefore += !IsRefusal(before) && !IsRight(before, codePage);
        misreadNow += misreadNowHere;
        SCOPED_TRACE(std::string(codePage) + ", " + formName + ": " + note);
        // Nothing read right or refused before is misread now.
        if (misreadNowHere) {
          EXPECT_EQ(TargetToUtf8(now), TargetToUtf8(before));
        }
        // Only a tie of the two may change, and only to one of them.
        if (now != before) {
          EXPECT_EQ(TargetToUtf8(before), Koi8);
          EXPECT_TRUE(now == "Win1251" || now == engine::Koi8Or1251Text) << TargetToUtf8(now);
        }
      }
      const auto percent = [count](std::size_t n) {
        std::ostringstream out;
        out << std::fixed << std::setprecision(1) << 100.0 * static_cast<double>(n) / static_cast<double>(count) << " %";
        return out.str();
      };
      table << "| " << codePage << " | " << formName << " | " << count << " | " << percent(refusedBefore) << " | "
            << percent(refusedNow) << " | " << misreadBefore << " | " << misreadNow << " |\n";
      if (std::string_view(codePage) == "CP1251" && form == Form::AsWritten) {
        EXPECT_LE(100 * refusedNow, 4 * count) << "Windows-1251 notes as written refused: " << refusedNow;
      }
      EXPECT_LE(misreadNow, misreadBefore);
    }
  }
  std::cout << table.str();
}

}  // namespace
