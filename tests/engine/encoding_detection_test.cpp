#include "engine/encoding_detection.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "engine/code_pages.h"
#include "tests/support/reference_rules.h"
#include "tests/support/seeded_numbers.h"
#include "tests/support/single_byte.h"
#include "tests/support/temp_folder.h"

namespace {

using engine::DetectEncoding;
using engine::TargetToUtf8;
using testing_support::TempFolder;
using namespace std::string_literals;

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Detection results are Windows-1251; the table speaks UTF-8 for readability.
std::string Detect(const std::string& path) { return TargetToUtf8(DetectEncoding(path)); }

const std::string TooSmall = "Ошибка: файл слишком малый!";
const std::string TooBig = "Ошибка: файл слишком большой!";
const std::string ZeroByte = "Ошибка: невозможный символ #0";
const std::string Koi8 = "Формат KOI-8 программой не поддерживается";
const std::string CannotOpen = "Ошибка: не открыть файл!";
const std::string Koi8Or1251 = "Русского текста слишком мало, чтобы отличить KOI-8 от Windows-1251";

TEST(DetectEncoding, ClassifiesByMarkSizeAndStatistic) {
  struct {
    const char* name;
    std::string bytes;
    std::string expected;
  } const cases[] = {
      {"empty file", "", TooSmall},
      {"7 bytes", "abcdefg", TooSmall},
      {"8 ASCII bytes", "abcdefgh", "ASCII"},
      {"512,001 bytes, last one unread", std::string(512'001, 'a'), "ASCII"},
      {"512,002 bytes", std::string(512'002, 'a'), TooBig},
      {"UTF-16LE mark, zeros behind it", "\xFF\xFE\0\0\0\0\0\0"s, "UTF-16LE"},
      {"UTF-16BE mark", "\xFE\xFF\x04\x1F\x04\x40\0\0"s, "UTF-16BE"},
      {"UTF-8 mark", "\xEF\xBB\xBF" "abcde", "UTF-8"},
      {"EF BB without BF at offset 2", "\xEF\xBB\x41\xBF" "abcd", ""},
      {"zero as the odd last byte", "abcdefgh\0"s, "ASCII"},
      {"zero inside a unit", "abc\0efgh"s, ZeroByte},
      {"UTF-16LE without a mark", "a\0b\0c\0d\0"s, ZeroByte},
      {"letter pairs straddling units", "\x78\xE0\xE1\x78\x78\xE0\xE1\x78", "ASCII"},
      // аааааааа, рррррррр or ЮЮЮЮЮЮЮЮ: one letter case alone, so refused.
      {"E0 eight times: a three-way tie stays refused", std::string(8, '\xE0'), Koi8Or1251},
      {"E0 E1 four times: 1251 beats 866 on the tie", Repeat("\xE0\xE1", 4), "Win1251"},
      {"phrase in Windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0! \xCA\xE0\xEA \xE4\xE5\xEB\xE0?", "Win1251"},
      {"phrase in CP866", "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0! \x8A\xA0\xAA \xA4\xA5\xAB\xA0?", "CP866"},
      {"phrase in KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2! \xEB\xC1\xCB \xC4\xC5\xCC\xC1?", Koi8},
      {"4 pairs in 50 units: below the threshold", Repeat("\xE0\xE1", 4) + std::string(92, 'x'), "ASCII"},
      {"5 pairs in 50 units: at the threshold", Repeat("\xE0\xE1", 5) + std::string(90, 'x'), "Win1251"},
      {"yo counts under no reading", "\xB8\xE6\xE8\xEA" "abcd", "Win1251"},
      {"a zero after the letters still stops", Repeat("\xE0\xE1", 8) + "\0\0"s, ZeroByte},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Detect(folder.Write("input.txt", c.bytes)), c.expected);
  }
}

// Text files on this host are UTF-8 without a mark; without this rule they
// would be taken for "ASCII" and mangled as CP866.
TEST(DetectEncoding, RecognisesUtf8WithoutMark) {
  struct {
    const char* name;
    std::string bytes;
    std::string expected;
  } const cases[] = {
      {"Russian phrase", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80!", "UTF-8"},
      {"one letter among ASCII", "abcdefgh \xD0\x96", "UTF-8"},
      {"character split by the odd last byte", "abcdefg\xD0\x9F", "UTF-8"},
      {"four-byte character", "abcd\xF0\x9F\x98\x80" "efgh", "UTF-8"},
      {"a lone lead cut off at the end", "abcdefgh\xD0", "ASCII"},
      {"Russian text cut inside its last letter", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1", "UTF-8"},
      {"three-byte character cut after two bytes", "abcdefgh\xD0\x96\xE2\x84", "UTF-8"},
      {"ten letters and one stray byte", Repeat("\xD0\x96", 10) + "\xFF", "UTF-8"},
      {"nine letters and one stray byte", Repeat("\xD0\x96", 9) + "\xFF", "ASCII"},
      {"nine Russian letters and one stray byte", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80\xFF", "ASCII"},
      {"twenty letters and two faults", Repeat("\xD0\x96", 10) + "\x80" + Repeat("\xD0\x96", 10) + "\xFF", "UTF-8"},
      {"twenty letters and an overlong pair: two faults", Repeat("\xD0\x96", 20) + "\xC0\xAF", "UTF-8"},
      {"twenty letters and an overlong pair and a stray byte", Repeat("\xD0\x96", 20) + "\xC0\xAF\x80", "ASCII"},
      {"overlong form", "abcdefgh\xC0\x80", "ASCII"},
      {"encoded surrogate", "abcdefgh\xED\xA0\x80", "ASCII"},
      {"beyond U+10FFFF is left to the statistic", "abcdefgh\xF4\x90\x80\x80", "CP866"},
      {"zero byte wins over UTF-8", "\xD0\x9F\xD1\x80\0\0\xD0\xB8"s, ZeroByte},
      {"ASCII alone keeps the statistic's verdict", "plain ASCII text", "ASCII"},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Detect(folder.Write("input.txt", c.bytes)), c.expected);
  }
}

TEST(DetectEncoding, Utf8CheckFindsOneLetterFarIntoALongText) {
  // One two-byte letter, across a 64 KiB boundary, in plain ASCII.
  std::string text(65'535, 'a');
  text += "\xD0\x96";
  text += std::string(100, 'b');
  TempFolder folder;
  EXPECT_EQ(Detect(folder.Write("input.txt", text)), "UTF-8");
}

TEST(DetectEncoding, Utf8VerdictAgreesWithAPlainDecoderOnRandomTexts) {
  const std::string pieces[] = {"a", " ", "\r\n", "\xD0\x9F", "\xD1\x8F", "\xD0\x81", "\xC2\xAB", "\xDF\xBF",
                                "\xE2\x80\x94", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xF0\x9F\x98\x80",
                                "\xF4\x8F\xBF\xBF",
                                // faults: stray continuation, overlong, surrogate, beyond U+10FFFF, cut short
                                "\x80", "\xC1\xBF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xD0", "\xE2\x80", "\xFF"};
  const std::uint32_t faultless = 13;
  testing_support::SeededNumbers numbers(8);
  const auto next = [&numbers](std::uint32_t bound) { return numbers.Next(bound); };
  TempFolder folder;
  int wellFormed = 0;
  for (int round = 0; round < 300; ++round) {
    const std::size_t size = 8 + next(round % 10 == 0 ? 150'000 : 400);
    std::string text = "x";  // never a byte-order mark
    while (text.size() < size) text += pieces[next(faultless)];
    // Faults at random places, from none to more than one in ten
    // characters, so that the ratio falls on either side of its bound.
    const std::size_t faults = round % 4 == 0 ? 0 : next(static_cast<std::uint32_t>(size / 40 + 2));
    for (std::size_t f = 0; f < faults; ++f) {
      const std::string& fault = pieces[faultless + next(std::size(pieces) - faultless)];
      text.insert(next(static_cast<std::uint32_t>(text.size())) + 1, fault);
    }
    if (text.size() > 512'001) text.resize(512'001);
    const bool expected = testing_support::ReferenceReadsAsUtf8(text);
    wellFormed += expected;
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(text.size()) + " bytes");
    EXPECT_EQ(Detect(folder.Write("input.txt", text)) == "UTF-8", expected);
  }
  // Both verdicts are reached often.
  EXPECT_GT(wellFormed, 100);
  EXPECT_LT(wellFormed, 200);
}

// The statistic of a text is worked out only once it stops reading as UTF-8,
// which may be in its last chunk or at its very end; the verdict must still
// count every unit. U+0800 (E0 A0 80) reads as CP866 letter pairs.
// Faults one in ten characters at most, wherever they stand; past that the
// whole text is scored as a single-byte one.
TEST(DetectEncoding, Utf8VerdictHoldsUpToOneFaultInTenCharacters) {
  const std::string letters = Repeat("\xE0\xA0\x80", 50'000);
  const std::string latin(150'000, 'x');
  struct {
    const char* name;
    std::string bytes;
    std::string expected;
  } const cases[] = {
      {"cut short at the end", letters + "\xE0\xA0", "UTF-8"},
      {"a stray byte far in", letters + "\xFF" + latin, "UTF-8"},
      {"5,000 stray bytes: one in ten", Repeat("\xE0\xA0\x80" "\xFF" + Repeat("\xE0\xA0\x80", 9), 5'000), "UTF-8"},
      {"5,001 stray bytes", Repeat("\xE0\xA0\x80" "\xFF" + Repeat("\xE0\xA0\x80", 9), 5'000) + "\xFF", "CP866"},
      {"faults all at the end, scored whole", letters + latin + Repeat("\xFF", 5'001), "CP866"},
      {"whole text well-formed", letters, "UTF-8"},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Detect(folder.Write("input.txt", c.bytes)), c.expected);
  }
}

TEST(DetectEncoding, OneBadByteInALongUtf8TextKeepsTheVerdict) {
  // «Привет, мир! » in UTF-8: 21 bytes, so its characters fall at every
  // place of a 16-byte block over the repetitions.
  const std::string phrase = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80! ";
  const std::string text = Repeat(phrase, 200);
  TempFolder folder;
  EXPECT_EQ(Detect(folder.Write("input.txt", text)), "UTF-8");
  for (const std::size_t at : {0u, 12u, 13u, 14u, 15u, 16u, 31u, 32u, 1000u, 1001u, 4398u, 4399u}) {
    // A stray continuation byte for an ASCII byte or a lead, a letter where
    // a continuation byte belongs, and FF, which UTF-8 never holds.
    const auto original = static_cast<unsigned char>(text[at]);
    const char misfit = (original & 0xC0) == 0x80 ? 'x' : '\x80';
    for (const char bad : {misfit, '\xFF'}) {
      SCOPED_TRACE("byte " + std::to_string(static_cast<unsigned char>(bad)) + " at " + std::to_string(at));
      std::string broken = text;
      broken[at] = bad;
      EXPECT_EQ(Detect(folder.Write("input.txt", broken)), "UTF-8");
    }
  }
}

// Russian prose in the three single-byte code pages never reads as UTF-8: a
// letter of them is hardly ever followed by what a UTF-8 lead needs.
TEST(DetectEncoding, RussianTextsInSingleByteCodePagesNeverReadAsUtf8) {
  const std::string words[] = {
      "и", "в", "не", "на", "я", "что", "он", "с", "это", "как", "а", "то", "все", "она", "так", "его", "но", "да",
      "ты", "к", "у", "же", "вы", "за", "бы", "по", "только", "ее", "мне", "было", "вот", "от", "меня", "ещё", "нет",
      "о", "из", "ему", "теперь", "когда", "даже", "ну", "вдруг", "ли", "если", "уже", "или", "ни", "быть", "был",
      "него", "до", "вас", "нибудь", "опять", "уж", "вам", "ведь", "там", "потом", "себя", "ничего", "ей", "может",
      "они", "тут", "где", "есть", "надо", "ней", "для", "мы", "тебя", "их", "чем", "была", "сам", "чтоб", "без",
      "будто", "чего", "раз", "тоже", "себе", "под", "будет", "ж", "тогда", "кто", "этот", "того", "потому", "этого",
      "какой", "совсем", "ним", "здесь", "этом", "один", "почти", "мой", "тем", "чтобы", "нее", "сейчас", "были",
      "куда", "зачем", "всех", "никогда", "можно", "при", "наконец", "два", "об", "другой", "хоть", "после", "над",
      "больше", "тот", "через", "эти", "нас", "про", "всего", "них", "какая", "много", "разве", "три", "эту", "моя",
      "впрочем", "хорошо", "свою", "этой", "перед", "иногда", "лучше", "чуть", "том", "нельзя", "такой", "им",
      "более", "всегда", "конечно", "всю", "между", "ёлка", "ёжик", "съезд", "объём", "щётка", "шёпот", "Москва",
      "Россия", "Пётр", "Ёлкин", "Эхо", "Юрий", "Яблоко", "Щука", "Чехов", "Шмидт", "Жуков", "Царь", "Фёдор",
  };
  const std::string marks[] = {" ", " ", " ", " ", ", ", ". ", "! ", "? ", " — ", " «", "» ", "\r\n", "\n", " №5 ", ": "};
  testing_support::SeededNumbers numbers(1251);
  TempFolder folder;
  for (int round = 0; round < 600; ++round) {
    std::string text;
    const std::size_t length = 8 + numbers.Next(round % 50 == 0 ? 60'000 : 600);
    while (text.size() < length) {
      text += words[numbers.Next(std::size(words))];
      text += marks[numbers.Next(std::size(marks))];
    }
    for (const char* codePage : {"CP1251", "CP866", "KOI8-R"}) {
      const std::string bytes = testing_support::ToSingleByte(text, codePage);
      if (bytes.size() < 8) continue;
      SCOPED_TRACE(std::string(codePage) + ", round " + std::to_string(round));
      ASSERT_NE(Detect(folder.Write("input.txt", bytes)), "UTF-8") << text;
    }
  }
}

TEST(DetectEncoding, StatisticCoversEveryChunk) {
  // Letters only after the first 64 KiB read: 40,000 of 50,000 units count.
  std::string text(20'000, 'x');
  text += Repeat("\xE0\xE1", 40'000);
  TempFolder folder;
  EXPECT_EQ(Detect(folder.Write("input.txt", text)), "Win1251");
}

TEST(DetectEncoding, StatisticAgreesWithADirectCount) {
  // Bytes drawn from the letters of one code page or another, so that the
  // three readings score close and every tie-break and threshold is reached.
  const std::string alphabets[] = {
      "\xE0\xE1\xE2\xE5\xEE\xF2\xF1\xC0\xD0 ",          // Windows-1251 and KOI8-R letters
      "\xA0\xA1\xA2\xA5\xAE\xE2\xE1\x80\x90 ",          // CP866 letters
      "\x80\x9F\xA8\xB8\xB0\xBF\xC1\xDF\xEA\xFF,.",  // everything else high
      "\xC1\xD4\xCF\xCE\xC5\xD2\xD3\xA3\xB3 ",          // small KOI8-R letters and its ё, Ё
  };
  const std::string latin = "abcdefgh xyz";
  testing_support::SeededNumbers numbers(12345);
  const auto next = [&numbers](std::uint32_t bound) { return numbers.Next(bound); };
  TempFolder folder;
  std::set<std::string> reached;
  for (int round = 0; round < 300; ++round) {
    const std::size_t size = 8 + next(round < 280 ? 300 : 200'000);
    std::string bytes(size, 'x');
    bytes[0] = '\x80';  // never a byte-order mark, never UTF-8
    for (std::size_t i = 1; i < size; ++i) {
      // Every third text mostly Latin, to reach the threshold.
      const std::uint32_t pick = next(round % 3 == 0 ? 20 : 4);
      const std::string& alphabet = pick < 4 ? alphabets[pick] : latin;
      bytes[i] = alphabet[next(static_cast<std::uint32_t>(alphabet.size()))];
    }
    if (round % 50 == 49) bytes[next(static_cast<std::uint32_t>(size))] = '\0';
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(size) + " bytes");
    const std::string expected = TargetToUtf8(testing_support::ReferenceDetect(bytes));
    reached.insert(expected);
    EXPECT_EQ(Detect(folder.Write("input.txt", bytes)), expected);
  }
  EXPECT_EQ(reached, (std::set<std::string>{"ASCII", "CP866", "Win1251", Koi8, Koi8Or1251, ZeroByte}));
}

// A mostly Latin text has letter pairs in fewer than a tenth of its units,
// so the detection calls it "ASCII" whatever its Russian words are in; the
// conversion reads it by the reading that leads, ties going as the verdict's
// do. Each case: 80 units of which the pairs below, the rest "ab".
TEST(ConversionReadingOf, ReadsAnAsciiTextByTheLeadingReading) {
  // Units admissible in exactly the readings named.
  const std::string only866 = "\x80\x80", only1251 = "\xC0\xC1", onlyKoi8 = "\xC0\xDA";
  const std::string cp866And1251 = "\xE0\xE1", cp1251AndKoi8 = "\xC0\xC0", cp866AndKoi8 = "\xE1\xE7";
  // Па as Windows-1251, оЮ as KOI8-R: the case speaks for Windows-1251.
  const std::string cp1251AndKoi8Titled = "\xCF\xE0";
  const std::string allThree = "\xE0\xE0", none = "\xB0\xB1";
  struct {
    const char* name;
    std::string pairs;
    std::string detected;
    std::string reading;
  } const cases[] = {
      {"no pair at all", none + none, "ASCII", "ASCII"},
      {"no byte above ASCII", "", "ASCII", "ASCII"},
      {"CP866 leads", only866 + only866 + only1251 + onlyKoi8, "ASCII", "ASCII"},
      {"Windows-1251 leads", only1251 + only1251 + only866 + onlyKoi8, "ASCII", "Win1251"},
      {"KOI8-R leads", onlyKoi8 + onlyKoi8 + only1251 + only866, "ASCII", Koi8},
      {"one Windows-1251 pair", only1251, "ASCII", "Win1251"},
      {"tie of Windows-1251 and KOI8-R", cp1251AndKoi8, "ASCII", Koi8Or1251},
      {"tie of Windows-1251 and KOI8-R, a capitalised word", "  " + cp1251AndKoi8Titled, "ASCII", "Win1251"},
      {"tie of CP866 and Windows-1251", cp866And1251, "ASCII", "Win1251"},
      {"tie of CP866 and KOI8-R", cp866AndKoi8, "ASCII", Koi8},
      {"tie of all three", allThree, "ASCII", Koi8Or1251},
      {"tie of two, the third behind", only1251 + onlyKoi8 + only866 + none, "ASCII", Koi8Or1251},
      // A tenth of the units and more is the verdict's, as it always was.
      {"Windows-1251 in a tenth of the units", Repeat(only1251, 8), "Win1251", "Win1251"},
      {"KOI8-R in a tenth of the units", Repeat(onlyKoi8, 8), Koi8, Koi8},
      {"CP866 in a tenth of the units", Repeat(only866, 8), "CP866", "CP866"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.pairs + Repeat("ab", 80 - c.pairs.size() / 2);
    ASSERT_EQ(text.size(), 160u);
    EXPECT_EQ(TargetToUtf8(engine::DetectEncodingOf(text)), c.detected);
    EXPECT_EQ(TargetToUtf8(engine::ConversionReadingOf(text)), c.reading);
    EXPECT_EQ(TargetToUtf8(testing_support::ReferenceReading(text)), c.reading);
  }
}

// The rule changes nothing but "ASCII": every other result is the
// detection's, on texts of every kind.
TEST(ConversionReadingOf, KeepsEveryResultButAscii) {
  testing_support::SeededNumbers numbers(1251);
  for (int round = 0; round < 3'000; ++round) {
    std::string text;
    const std::size_t length = numbers.Next(200);
    for (std::size_t i = 0; i < length; ++i) {
      text += numbers.Next(3) == 0 ? static_cast<char>(0x80 + numbers.Next(128)) : static_cast<char>('a' + numbers.Next(26));
    }
    if (numbers.Next(8) == 0 && !text.empty()) text[numbers.Next(static_cast<std::uint32_t>(text.size()))] = '\0';
    SCOPED_TRACE(testing::PrintToString(text));
    const std::string detected = engine::DetectEncodingOf(text);
    EXPECT_EQ(detected, testing_support::ReferenceDetect(text));
    const std::string reading = engine::ConversionReadingOf(text);
    EXPECT_EQ(reading, testing_support::ReferenceReading(text));
    if (detected != "ASCII") {
      EXPECT_EQ(reading, detected);
    }
  }
}

TEST(DetectEncoding, UnreadableInputsCannotBeOpened) {
  TempFolder folder;
  std::filesystem::create_directory(folder.Path() / "folder");
  std::vector<std::string> cases = {folder.File("missing.txt"), folder.File("folder")};
#ifdef _WIN32
  // Windows has no FIFOs and no /dev; its devices answer in every folder.
  cases.insert(cases.end(), {"NUL", "CON", folder.File("com1.txt")});
#else
  ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
  cases.insert(cases.end(), {folder.File("fifo"), "/dev/zero"});
#endif
  for (const auto& path : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Detect(path), CannotOpen);
  }
}

TEST(DetectEncoding, ReadOnlyFileIsExamined) {
  TempFolder folder;
  const std::string path = folder.Write("input.txt", "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0");
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  EXPECT_EQ(Detect(path), "Win1251");
}

TEST(DetectEncoding, AcceptsWindows1251Paths) {
  TempFolder folder;
  folder.Write("книга.txt", "abcdefgh");
  EXPECT_EQ(Detect((folder.Path() / "").string() + "\xEA\xED\xE8\xE3\xE0.txt"), "ASCII");
}

TEST(LetterTables, HoldTheDocumentedEntries) {
  EXPECT_EQ(std::accumulate(engine::LetterPairTable.begin(), engine::LetterPairTable.end(), 0), 708);
  // ъ may not follow а; е may follow ъ.
  EXPECT_EQ(engine::LetterPairTable[(1 - 1) * 32 + (27 - 1)], 0);
  EXPECT_EQ(engine::LetterPairTable[(27 - 1) * 32 + (6 - 1)], 1);
  EXPECT_EQ(engine::LetterIndex866[0xF0 - 0x80], 0);   // Ё
  EXPECT_EQ(engine::LetterIndex866[0xEF - 0x80], 32);  // я
  EXPECT_EQ(engine::LetterIndex1251[0xB8 - 0x80], 0);  // ё
  EXPECT_EQ(engine::LetterIndex1251[0xC0 - 0x80], 1);  // А
  EXPECT_EQ(engine::LetterIndexKoi8[0xC0 - 0x80], 31);  // ю
  EXPECT_EQ(engine::LetterIndexKoi8[0xFF - 0x80], 27);  // Ъ
  EXPECT_EQ(engine::LetterIndexKoi8[0xA3 - 0x80], 0);  // ё
}

}  // namespace
