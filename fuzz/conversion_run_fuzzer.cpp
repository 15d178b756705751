// A whole conversion run on any file content, in a folder of its own: the
// input stays as it was, no file but the output appears, and the output is
// either absent or one line without NUL whose only line break is the CR LF at
// its end. The view checks the conversation: busy once, a progress that only
// grows within 0..100, each report followed by ProcessEvents, one final
// message that matches what is on disk, and the output byte for byte what the
// rules written out the plain way give, the message's second line too: the
// reason for a refusal, the count of characters that became '?'.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/code_pages.h"
#include "engine/conversion_run.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/reference_rules.h"

namespace {

using engine::operator""_w1251;

constexpr std::string_view ConvertedPrefix = "Файл успешно конвертирован в "_w1251;

class CheckingView : public engine::ConversionView {
 public:
  int busy = 0;
  int ended = 0;
  int infos = 0;
  int errors = 0;
  int lastPercent = -1;
  bool awaitingEvents = false;
  std::string message;

  void ShowError(const std::string& text) override {
    FUZZ_CHECK(busy == 1 && ended == 0 && !awaitingEvents);
    FUZZ_CHECK(engine::FirstLine(text) == engine::UnknownFormatText);
    message = text;
    ++errors;
  }
  void ShowInfo(const std::string& text) override {
    FUZZ_CHECK(busy == 1 && ended == 0 && !awaitingEvents);
    FUZZ_CHECK(text.starts_with(ConvertedPrefix));
    message = text;
    ++infos;
  }
  // The input is a readable file and the folder writable: no stream failure.
  void ShowNotice(const std::string&) override { FUZZ_CHECK(false); }
  void BeginBusy() override {
    FUZZ_CHECK(busy == 0);
    ++busy;
  }
  void EndBusy() override {
    FUZZ_CHECK(busy == 1 && ended == 0);
    ++ended;
  }
  void SetProgress(int percent) override {
    FUZZ_CHECK(busy == 1 && ended == 0 && !awaitingEvents);
    FUZZ_CHECK(percent >= lastPercent && percent <= 100);
    lastPercent = percent;
    awaitingEvents = true;
  }
  void ProcessEvents() override {
    FUZZ_CHECK(awaitingEvents);
    awaitingEvents = false;
  }
};

std::size_t CountEntries(const std::filesystem::path& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz_support::ScratchFolder folder;
  static const std::string input = folder.File("book.txt");
  static const std::string output = folder.File("book_converted.txt");
  // The window's buffer outlives its runs; so does this one.
  static engine::TextBuffer buffer;

  const std::string_view bytes = fuzz_support::AsText(data, size);
  fuzz_support::WriteFile(input, bytes);
  CheckingView view;
  engine::ConvertFile(input, buffer, view);

  FUZZ_CHECK(view.busy == 1 && view.ended == 1);
  FUZZ_CHECK(view.infos + view.errors == 1);
  FUZZ_CHECK(fuzz_support::ReadFile(input) == bytes);
  const bool written = std::filesystem::exists(output);
  FUZZ_CHECK(written == (view.infos == 1));
  FUZZ_CHECK(CountEntries(folder.Path()) == (written ? 2u : 1u));
  const testing_support::ReferenceOutcome expected = testing_support::ReferenceRun(bytes);
  if (written) {
    const std::string result = fuzz_support::ReadFile(output);
    FUZZ_CHECK(result.size() >= 4 && result.ends_with("  \r\n"));
    FUZZ_CHECK(result.find_first_of(std::string("\r\n\0", 3)) == result.size() - 2);
    FUZZ_CHECK(expected.output == result);
    std::string message = std::string(ConvertedPrefix) + output;
    if (expected.substitutes > 0) message += "\n" + engine::SubstitutesText(expected.substitutes);
    FUZZ_CHECK(view.message == message);
    std::filesystem::remove(output);
  } else {
    FUZZ_CHECK(!expected.output);
    std::string message(engine::UnknownFormatText);
    if (!expected.reason.empty()) message += "\n" + expected.reason;
    FUZZ_CHECK(view.message == message);
  }
  return 0;
}
