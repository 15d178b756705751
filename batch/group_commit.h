// File: batch/group_commit.h
//
// The group commit of a batch: the files of a group have had their outputs
// written to drafts (engine::DraftConversion), and their outcomes held back.
// Committing the group makes the drafts durable together, publishes them in
// input order, flushes each folder that got a name once, and only then tells
// the group's outcomes, in input order too: a success is told only of an
// output whose name is durable.
//
// Running out of memory fails a file before its output is named, never
// after: what a named output still needs (its success's telling, its
// folder's flush) is made ready before the first name is given, and a name is
// given only while the memory reserve is in place for a failure to be told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_report.h"
#include "batch/batch_summary.h"
#include "batch/file_outcome.h"
#include "engine/conversion_run.h"

namespace batch {

// One file's turn as the run sees it: a ConversionView that keeps the run's
// message as the file's outcome, made ready for its telling and its count,
// and passes the progress on to the report.
class FileRecord : public engine::ConversionView {
 public:
  // `file` as the batch was given it; `outputPath` the engine's name of its
  // output, by which an existing output is told from other refusals.
  FileRecord(BatchReport& report, BatchSummary& summary, std::string file, std::string outputPath);

  const std::string& File() const noexcept { return outcome_.file; }
  // True once the file has an outcome, or has run out of memory.
  bool Ended() const noexcept { return ended_; }

  // Takes `outcome` as the file's, made ready for its telling. Throws
  // std::bad_alloc.
  void Take(FileOutcome outcome);
  // Takes the engine's failure that ended the file's turn, or, where even
  // its text does not fit in memory, that memory ran out.
  void TakeFailure(const engine::Exception& failure) noexcept;
  // Records that the file is lost for want of memory.
  void TakeOutOfMemory() noexcept;
  // Counts the outcome taken last in the summary, and tells it to the
  // report.
  void Tell() noexcept;

  void ShowError(const std::string& text) override;
  void ShowInfo(const std::string& text) override;
  void ShowNotice(const std::string& text) override;
  void BeginBusy() override {}
  void EndBusy() override {}
  void SetProgress(int percent) override { report_->SetProgress(percent); }
  void ProcessEvents() override { report_->ProcessEvents(); }

 private:
  void TakeMessage(RunMessage message, const std::string& text);

  BatchReport* report_;
  BatchSummary* summary_;
  std::string outputPath_;
  FileOutcome outcome_;
  std::string telling_;
  bool ended_ = false;
  bool outOfMemory_ = false;
};

// One file of a batch: its outcome, held back, and its output's draft
// while it waits for the group's flush.
struct BatchFile {
  FileRecord record;
  std::optional<engine::DraftedOutput> draft;
};

class FileGroup {
 public:
  // Makes room for `capacity` files at once, so that neither adding a file
  // nor committing the group needs more. Throws std::bad_alloc.
  explicit FileGroup(std::size_t capacity);

  bool Empty() const noexcept { return files_.empty(); }
  bool Full() const noexcept { return files_.size() == files_.capacity(); }
  // The drafts of the group, and their bytes.
  std::size_t Drafts() const noexcept { return drafts_.size(); }
  std::uint64_t Bytes() const noexcept { return bytes_; }

  // Adds a file; the group must not be full.
  FileRecord& Add(FileRecord record) noexcept;
  // Gives the file added last its draft.
  void AddDraft(engine::DraftedOutput draft) noexcept;

  // Commits the group as above and empties it. Each file gets one outcome,
  // counted and told: its success, the run's message, or that memory ran
  // out.
  void Commit();

 private:
  std::vector<BatchFile> files_;
  std::vector<engine::DraftedOutput*> drafts_;
  std::uint64_t bytes_ = 0;
};

}  // namespace batch
