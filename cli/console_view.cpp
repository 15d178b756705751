#include "cli/console_view.h"

#include <new>
#include <ostream>
#include <string_view>
#include <utility>

#include "cli/memory_reserve.h"
#include "engine/code_pages.h"

namespace cli {
namespace {

std::string Utf8(std::string_view target) { return engine::TargetToUtf8(target); }

}  // namespace

ConsoleView::ConsoleView(std::ostream& out, std::ostream& err, std::string label, std::function<void()> beforeMessage)
    : out_(out), err_(err), label_(std::move(label)), beforeMessage_(std::move(beforeMessage)) {}

std::string ConsoleView::LabelledLines(const std::string& text) const {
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
  return lines;
}

void ConsoleView::PrintMessage(std::ostream& stream, const std::string& text) {
  std::string lines = LabelledLines(text);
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

void ConsoleView::ShowFailure(const engine::Exception& failure) {
  failed_ = true;
  PrintMessage(err_, engine::FailureNoticeText(failure));
}

// The label as it is, and texts that are already UTF-8.
void PrintOutOfMemory(std::ostream& err, const std::string& label) {
  for (const std::string_view line : {OutOfMemoryLine, OutOfMemoryCauseLine}) {
    if (!label.empty()) err << label << ": ";
    err << line;
  }
  err << std::flush;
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

void ConsoleView::PrepareInfo(const std::string& text) {
  preparedInfo_ = LabelledLines(text);
  held_.reserve(held_.size() + 1);
}

void ConsoleView::ShowPreparedInfo() noexcept {
  converted_ = true;
  if (deferred_) {
    held_.push_back({&out_, std::move(preparedInfo_)});  // into the room made for it
  } else {
    if (beforeMessage_) beforeMessage_();
    out_ << preparedInfo_ << std::flush;
  }
}

void ShowFailureOrOutOfMemory(ConsoleView& view, const engine::Exception& failure) {
  try {
    view.ShowFailure(failure);
  } catch (const std::bad_alloc&) {
    view.ShowOutOfMemory();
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
