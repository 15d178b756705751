/*
 * Turns batch outcomes into printed lines. Prepare joins a file's one or two Windows-1251 lines,
 * labels them and converts them to UTF-8 ahead of time. Tell then only clears the status line and
 * streams that prepared string: to standard output for done outcomes, to standard error otherwise.
 * PrintOutOfMemory and WriteSummaryUtf8 produce their text without allocating, so they still work
 * once memory has run out.
 */
#include "cli/console_view.h"

#include <ostream>
#include <string_view>

#include "batch/memory_reserve.h"
#include "engine/code_pages.h"
#include "engine/conversion_run.h"
#include "front/batch_summary_texts.h"

namespace cli {

std::string LabelledLines(const std::string& label, std::string_view text) {
  // Every line labelled, so that each still says which file it is about.
  std::string lines;
  std::string_view rest = text;
  for (;;) {
    // With no break left, `end` is npos, so substr takes the rest and the loop stops after it. A
    // text ending in a break therefore gives a final empty labelled line, and an empty text gives
    // one.
    const std::size_t end = rest.find(engine::MessageLineBreak);
    if (!label.empty()) lines += label + ": ";
    lines += engine::TargetToUtf8(rest.substr(0, end));
    lines += '\n';
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}

// The label as it is, and texts that are already UTF-8.
void PrintOutOfMemory(std::ostream& err, const std::string& label) {
  for (const std::string_view line : {batch::OutOfMemoryLine, batch::OutOfMemoryCauseLine}) {
    if (!label.empty()) err << label << ": ";
    err << line;
  }
  err << std::flush;
}

void WriteSummaryUtf8(const batch::BatchSummary& summary, void (*write)(void* context, std::string_view text),
                      void* context) noexcept {
  // Carries the caller's callback and context through the single void* context that
  // front::WriteSummary passes on.
  struct Sink {
    void (*write)(void*, std::string_view);
    void* context;
  } sink{write, context};
  // A character at a time into UTF-8, where TargetToUtf8 would allocate.
  const auto toUtf8 = [](void* to, std::string_view piece) {
    const Sink& out = *static_cast<Sink*>(to);
    for (const char c : piece) {
      const auto byte = static_cast<unsigned char>(c);
      // Starts as the byte itself with size 1, which stays as it is for bytes below 0x80.
      char utf8[3] = {c};
      std::size_t size = 1;
      if (byte >= 0x80) {
        char16_t unit = engine::Cp1251HighHalf[byte - 0x80];
        // A zero table entry is written as U+FFFD.
        if (unit == 0) unit = u'\uFFFD';
        // Each table entry is one UTF-16 unit, so two UTF-8 bytes cover units below 0x800 and
        // three cover the rest.
        if (unit < 0x800) {
          utf8[0] = static_cast<char>(0xC0 | (unit >> 6));
          utf8[1] = static_cast<char>(0x80 | (unit & 0x3F));
          size = 2;
        } else {
          utf8[0] = static_cast<char>(0xE0 | (unit >> 12));
          utf8[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
          utf8[2] = static_cast<char>(0x80 | (unit & 0x3F));
          size = 3;
        }
      }
      out.write(out.context, std::string_view(utf8, size));
    }
  };
  front::WriteSummary(summary, toUtf8, &sink);
}

void PrintSummary(std::ostream& err, const batch::BatchSummary& summary) {
  WriteSummaryUtf8(summary, [](void* stream, std::string_view text) { *static_cast<std::ostream*>(stream) << text; },
                   &err);
  err << std::flush;
}

ConsoleView::ConsoleView(std::ostream& out, std::ostream& err, StatusLine& status, bool labelled)
    : out_(out), err_(err), status_(status), labelled_(labelled) {}

void ConsoleView::FileBegins(std::size_t done, std::size_t total, const std::string& file) {
  status_.Show(done, total, file);
}

void ConsoleView::Prepare(const batch::FileOutcome& outcome, std::string& telling) {
  std::string text = outcome.firstLine;
  if (!outcome.secondLine.empty()) {
    text += engine::MessageLineBreak;
    text += outcome.secondLine;
  }
  // An empty label leaves the lines of a single-file run unlabelled.
  telling = LabelledLines(labelled_ ? outcome.file : std::string(), text);
}

void ConsoleView::Tell(const batch::FileOutcome& outcome, std::string telling) noexcept {
  // Cleared first so the message does not land on top of the partly drawn status text.
  status_.Clear();
  (batch::IsDone(outcome.kind) ? out_ : err_) << telling << std::flush;
}

void ConsoleView::TellOutOfMemory(const std::string& file) noexcept {
  status_.Clear();
  PrintOutOfMemory(err_, labelled_ ? file : std::string());
}

}  // namespace cli
