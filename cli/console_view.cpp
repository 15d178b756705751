#include "cli/console_view.h"

#include <ostream>
#include <string_view>
#include <utility>

#include "engine/code_pages.h"

namespace cli {
namespace {

std::string Utf8(std::string_view target) { return engine::TargetToUtf8(target); }

}  // namespace

ConsoleView::ConsoleView(std::ostream& out, std::ostream& err, std::string label, std::function<void()> beforeMessage)
    : out_(out), err_(err), label_(std::move(label)), beforeMessage_(std::move(beforeMessage)) {}

void ConsoleView::PrintMessage(std::ostream& stream, const std::string& text) {
  // Every line labelled, so that each still says which file it is about.
  std::string lines;
  std::string_view rest = text;
  for (;;) {
    const std::size_t end = rest.find(engine::MessageLineBreak);
    if (!label_.empty()) lines += label_ + ": ";
    lines += Utf8(rest.substr(0, end));
    lines += '\n';
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (deferred_) {
    held_.push_back({&stream, std::move(lines)});
  } else {
    Print(stream, lines);
  }
}

void ConsoleView::Print(std::ostream& stream, const std::string& utf8Lines) {
  if (beforeMessage_) beforeMessage_();
  stream << utf8Lines << std::flush;
}

void ConsoleView::ShowError(const std::string& text) {
  failed_ = true;
  PrintMessage(err_, text);
}

void ConsoleView::ShowInfo(const std::string& text) {
  converted_ = true;
  PrintMessage(out_, text);
}

void ConsoleView::ShowNotice(const std::string& text) {
  failed_ = true;
  PrintMessage(err_, text);
}

void ConsoleView::ShowFailure(const std::string& message) {
  failed_ = true;
  PrintMessage(err_, std::string(engine::FailureNoticePrefix) + message);
}

// The label as it is, and a text that is already UTF-8.
void PrintOutOfMemory(std::ostream& err, const std::string& label) {
  if (!label.empty()) err << label << ": ";
  err << OutOfMemoryLine << std::flush;
}

void ConsoleView::ShowOutOfMemory() {
  failed_ = true;
  if (deferred_) {
    outOfMemory_ = true;
  } else {
    if (beforeMessage_) beforeMessage_();
    PrintOutOfMemory(err_, label_);
  }
}

void ConsoleView::Release() {
  for (const HeldLines& lines : held_) Print(*lines.stream, lines.utf8Lines);
  held_.clear();
  if (outOfMemory_) {
    if (beforeMessage_) beforeMessage_();
    PrintOutOfMemory(err_, label_);
    outOfMemory_ = false;
  }
  deferred_ = false;
}

}  // namespace cli
