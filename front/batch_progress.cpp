#include "front/batch_progress.h"

#include <algorithm>
#include <utility>

#include "engine/code_pages.h"
#include "front/batch_window_texts.h"

namespace front {

TBatchProgress::TBatchProgress(std::size_t total, std::function<void()> changed)
    : changed_(std::move(changed)), total_(std::max<std::size_t>(total, 1)) {
  lines_.reserve(total);
}

void TBatchProgress::FileBegins(std::size_t done, std::size_t, const std::string&) {
  begun_.store(done);
  Changed();
}

void TBatchProgress::Prepare(const batch::FileOutcome& outcome, std::string& telling) {
  telling = outcome.file + std::string(front::OutcomeNameEnd) + engine::TargetToUtf8(front::OutcomeLineText(outcome));
}

void TBatchProgress::Tell(const batch::FileOutcome&, std::string telling) noexcept { Told(std::move(telling)); }

void TBatchProgress::TellOutOfMemory(const std::string& file) noexcept {
  std::string line;
  try {
    line = file + std::string(front::OutcomeNameEnd) + engine::TargetToUtf8(front::OutOfMemoryLineText());
  } catch (...) {
  }
  Told(std::move(line));
}

void TBatchProgress::Told(std::string line) noexcept {
  {
    const std::lock_guard lock(mutex_);
    // Room for every file was made at the start; only a file told twice
    // could find none, and its line is then left out.
    if (lines_.size() < lines_.capacity() && !line.empty()) lines_.push_back(std::move(line));
  }
  told_.fetch_add(1);
  Changed();
}

void TBatchProgress::Changed() noexcept {
  // The gauge shows whole percents: the window hears of a change only when
  // the percent is another, at most a hundred times a batch.
  const std::size_t percent = std::max(begun_.load(), told_.load()) * 100 / total_;
  if (percent == shownPercent_.exchange(percent)) return;
  if (!changePending_.exchange(true)) changed_();
}

std::size_t TBatchProgress::Done() noexcept {
  changePending_.store(false);
  return std::max(begun_.load(), told_.load());
}

}  // namespace front
