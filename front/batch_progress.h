// File: front/batch_progress.h
//
// TBatchProgress, what either window hears of a batch that runs on a thread of
// its own (batch/batch_report.h): each file's line for the summary's list,
// made ready on the batch's thread, and how many files are done, which the
// window reads on its own thread when told that it changed. A file is done
// for the gauge once the next one's turn begins, although its outcome is
// told only when its group is committed, so that the gauge moves file by
// file. The window asks the batch to stop through it.
//
// Telling a file needs no memory: its line is made in Prepare, and the room
// for it in the list when the batch begins, so that Tell only moves it in.
// A file that ran out of memory gets its line only once the batch has ended,
// on the window's thread, where memory is to be had again: on the batch's
// thread even a short line may find none, and the memory reserve spent.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "batch/batch_report.h"
#include "batch/batch_summary.h"

namespace front {

class TBatchProgress : public batch::BatchReport {
 public:
  // A batch of `files` (UTF-8 as given), which must outlive it; `changed`
  // runs on the batch's thread when the percentage of files done changes,
  // unless an earlier call has not been taken yet (Done), so that a batch of
  // small files does not flood the window with calls. It must not throw.
  TBatchProgress(const std::vector<std::string>& files, std::function<void()> changed);

  void FileBegins(std::size_t done, std::size_t total, const std::string& file) override;
  // The file's line: its name as given (UTF-8), ": " and its outcome as one
  // line (front::OutcomeLineText), in UTF-8.
  void Prepare(const batch::FileOutcome& outcome, std::string& telling) override;
  void Tell(const batch::FileOutcome& outcome, std::string telling) noexcept override;
  // Keeps the room of the file's line, which Lines makes.
  void TellOutOfMemory(const std::string& file) noexcept override;
  bool StopRequested() override { return stop_.load(); }

  // Once the batch has failed for want of memory before its first file
  // (batch::ConvertBatch throws std::bad_alloc only there): tells each file
  // not told yet, and counts it in `summary`, as lost for want of memory.
  void TellRestOutOfMemory(batch::BatchSummary& summary) noexcept;

  // On the window's thread: how many files are done so far, which takes the
  // last change.
  std::size_t Done() noexcept;
  // From either thread: the batch stops after the file in hand.
  void RequestStop() noexcept { stop_.store(true); }
  bool StopWasRequested() const noexcept { return stop_.load(); }
  // How many files the batch has, 1 for none.
  std::size_t Total() const noexcept { return std::max<std::size_t>(files_->size(), 1); }
  // Once the batch has ended, on the window's thread: one line a file, in
  // the batch's order. Throws std::bad_alloc.
  std::vector<std::string> Lines() const;

 private:
  void Told(std::string line) noexcept;
  void Changed() noexcept;

  std::function<void()> changed_;
  const std::vector<std::string>* files_;
  std::mutex mutex_;
  // In the batch's order; empty for a file that ran out of memory.
  std::vector<std::string> lines_;
  std::atomic<std::size_t> begun_{0};
  std::atomic<std::size_t> told_{0};
  std::atomic<std::size_t> shownPercent_{0};
  std::atomic<bool> changePending_{false};
  std::atomic<bool> stop_{false};
};

}  // namespace front
