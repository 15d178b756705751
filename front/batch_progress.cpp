#include "front/batch_progress.h"

#include <algorithm>
#include <utility>

#include "engine/code_pages.h"
#include "front/batch_window_texts.h"

namespace front {

TBatchProgress::TBatchProgress(const std::vector<std::string>& files, std::function<void()> changed)
    : changed_(std::move(changed)), files_(&files) {
  lines_.reserve(files.size());
}

void TBatchProgress::FileBegins(std::size_t done, std::size_t, const std::string&) {
  begun_.store(done);
  Changed();
}

void TBatchProgress::Prepare(const batch::FileOutcome& outcome, std::string& telling) {
  telling = outcome.file + std::string(front::OutcomeNameEnd) + engine::TargetToUtf8(front::OutcomeLineText(outcome));
}

void TBatchProgress::Tell(const batch::FileOutcome&, std::string telling) noexcept { Told(std::move(telling)); }

void TBatchProgress::TellOutOfMemory(const std::string&) noexcept { Told(std::string()); }

void TBatchProgress::TellRestOutOfMemory(batch::BatchSummary& summary) noexcept {
  for (std::size_t told = told_.load(); told < files_->size(); ++told) {
    summary.CountOutOfMemory();
    TellOutOfMemory((*files_)[told]);
  }
}

std::vector<std::string> TBatchProgress::Lines() const {
  std::vector<std::string> lines = lines_;
  // Files are told in the batch's order: the line of each file that ran out
  // of memory is that file's.
  for (std::size_t i = 0; i < lines.size() && i < files_->size(); ++i) {
    if (lines[i].empty())
      lines[i] = (*files_)[i] + std::string(front::OutcomeNameEnd) + engine::TargetToUtf8(front::OutOfMemoryLineText());
  }
  return lines;
}

void TBatchProgress::Told(std::string line) noexcept {
  {
    const std::lock_guard lock(mutex_);
    // Room for every file was made at the start; only a file told twice
    // could find none, and its line is then left out.
    if (lines_.size() < lines_.capacity()) lines_.push_back(std::move(line));
  }
  told_.fetch_add(1);
  Changed();
}

void TBatchProgress::Changed() noexcept {
  // The gauge shows whole percents: the window hears of a change only when
  // the percent is another, at most a hundred times a batch.
  const std::size_t percent = std::max(begun_.load(), told_.load()) * 100 / Total();
  if (percent == shownPercent_.exchange(percent)) return;
  if (!changePending_.exchange(true)) changed_();
}

std::size_t TBatchProgress::Done() noexcept {
  changePending_.store(false);
  return std::max(begun_.load(), told_.load());
}

}  // namespace front
