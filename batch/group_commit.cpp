/*
 * Holds back each file's outcome in a group until its draft is durable and named, then counts and
 * reports the outcomes in input order. FileRecord is the engine's view of one file. Each message
 * the run shows becomes that file's outcome, replacing the previous one, and is prepared for
 * reporting while allocation can still fail. FileGroup owns the records and their drafts. Commit
 * flushes the drafts, prepares each folder flush and success text, publishes the outputs, flushes
 * the folders, and only then calls Tell on each record.
 */
#include "batch/group_commit.h"

#include <new>
#include <utility>

#include "batch/memory_reserve.h"
#include "engine/errors.h"
#include "engine/host_files.h"

namespace batch {

FileRecord::FileRecord(BatchReport& report, BatchSummary& summary, std::string file, std::string outputPath)
    : report_(&report), summary_(&summary), outputPath_(std::move(outputPath)) {
  outcome_.file = std::move(file);
}

void FileRecord::Take(FileOutcome outcome) {
  std::string telling;
  // Both steps that can throw std::bad_alloc work on locals first, so a failure leaves the
  // previous outcome and flags unchanged.
  summary_->Expect(outcome);
  report_->Prepare(outcome, telling);
  // Nothing below allocates: a failure above leaves the outcome before.
  outcome_ = std::move(outcome);
  telling_ = std::move(telling);
  ended_ = true;
  // This clears an earlier out-of-memory mark, so a later outcome that fit in memory is the one
  // counted.
  outOfMemory_ = false;
}

void FileRecord::TakeMessage(RunMessage message, const std::string& text) {
  Take(OutcomeOfMessage(message, text, outputPath_, outcome_.file));
}

void FileRecord::ShowError(const std::string& text) { TakeMessage(RunMessage::Error, text); }
void FileRecord::ShowInfo(const std::string& text) { TakeMessage(RunMessage::Info, text); }
void FileRecord::ShowNotice(const std::string& text) { TakeMessage(RunMessage::Notice, text); }

void FileRecord::TakeFailure(const engine::Exception& failure) noexcept {
  try {
    Take(FailureOutcome(engine::FailureNoticeText(failure), outcome_.file));
  } catch (const std::bad_alloc&) {
    TakeOutOfMemory();
  }
}

void FileRecord::TakeOutOfMemory() noexcept {
  ended_ = true;
  outOfMemory_ = true;
}

void FileRecord::Tell() noexcept {
  // Running out of memory takes precedence over any outcome taken before it. A record with neither
  // is neither counted nor reported.
  if (outOfMemory_) {
    summary_->CountOutOfMemory();
    report_->TellOutOfMemory(outcome_.file);
  } else if (ended_) {
    summary_->Count(outcome_);
    report_->Tell(outcome_, std::move(telling_));
  }
}

FileGroup::FileGroup(std::size_t capacity) {
  // Both vectors are reserved so that push_back never reallocates. That keeps Add and AddDraft
  // noexcept and keeps the pointers in drafts_, which point into files_, valid.
  files_.reserve(capacity);
  drafts_.reserve(capacity);
}

FileRecord& FileGroup::Add(FileRecord record) noexcept {
  files_.push_back({std::move(record), std::nullopt});
  return files_.back().record;
}

void FileGroup::AddDraft(engine::DraftedOutput draft) noexcept {
  // There must be at least one file, and the draft goes to the file added last.
  BatchFile& file = files_.back();
  file.draft.emplace(std::move(draft));
  drafts_.push_back(&*file.draft);
  bytes_ += file.draft->Size();
}

void FileGroup::Commit() {
  RefillMemoryReserve();
  engine::FlushDrafts(drafts_);

  // What a named output needs, made before any name is given.
  engine::FolderFlush folders;
  for (BatchFile& file : files_) {
    if (!file.draft) continue;
    try {
      folders.Add(file.draft->OutputPath());
      // The success text is taken before any output is named. If publishing fails later,
      // TakeFailure replaces it.
      file.record.ShowInfo(file.draft->SuccessText());
    } catch (const std::bad_alloc&) {
      file.record.TakeOutOfMemory();
      // Dropping the draft keeps this file out of publishing, so it is never named without its
      // folder flush prepared.
      file.draft.reset();
    }
  }

  for (BatchFile& file : files_) {
    if (!file.draft) continue;
    // Telling of a failure to name it needs memory; once named, it needs none.
    if (!RefillMemoryReserve()) {
      file.record.TakeOutOfMemory();
      file.draft.reset();
      continue;
    }
    try {
      // Publish reports through the record, so its messages become the file's outcome.
      file.draft->Publish(file.record);
    } catch (const engine::Exception& failure) {
      file.record.TakeFailure(failure);
    } catch (const std::bad_alloc&) {
      file.record.TakeOutOfMemory();
    }
  }
  folders.Flush();

  // Records are reported in input order after the folder flush. The group is then emptied for
  // reuse, keeping its reserved capacity.
  for (BatchFile& file : files_) file.record.Tell();
  files_.clear();
  drafts_.clear();
  bytes_ = 0;
}

}  // namespace batch
