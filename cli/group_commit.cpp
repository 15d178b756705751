/*
 * Collects a group's files and their drafts in vectors reserved up front. Commit flushes all
 * drafts together and prepares each success line and folder entry. It then publishes the drafts in
 * input order, flushes the folders once, and releases each file's held messages before emptying
 * the group.
 */
#include "cli/group_commit.h"

#include <new>
#include <utility>

#include "cli/memory_reserve.h"
#include "engine/errors.h"
#include "engine/host_files.h"

namespace cli {

FileGroup::FileGroup(std::size_t capacity) {
  files_.reserve(capacity);
  drafts_.reserve(capacity);
}

ConsoleView& FileGroup::Add(ConsoleView view) noexcept {
  files_.push_back({std::move(view), std::nullopt});
  files_.back().view.Defer();
  return files_.back().view;
}

void FileGroup::AddDraft(engine::DraftedOutput draft) noexcept {
  BatchFile& file = files_.back();
  file.draft.emplace(std::move(draft));
  // Points into files_, which never reallocates: its capacity is reserved in the constructor, and
  // Add requires a group that is not full.
  drafts_.push_back(&*file.draft);
  bytes_ += file.draft->Size();
}

bool FileGroup::Commit() {
  RefillMemoryReserve();
  engine::FlushDrafts(drafts_);

  // What a named output needs, made before any name is given.
  engine::FolderFlush folders;
  for (BatchFile& file : files_) {
    if (!file.draft) continue;
    try {
      folders.Add(file.draft->OutputPath());
      file.view.PrepareInfo(file.draft->SuccessText());
    } catch (const std::bad_alloc&) {
      file.view.ShowOutOfMemory();
      // Dropping the draft keeps this file out of the publishing loop below.
      file.draft.reset();
    }
  }

  for (BatchFile& file : files_) {
    if (!file.draft) continue;
    // Telling of a failure to name it needs memory; once named, it needs none.
    if (!RefillMemoryReserve()) {
      file.view.ShowOutOfMemory();
      file.draft.reset();
      continue;
    }
    try {
      if (file.draft->Publish(file.view)) file.view.ShowPreparedInfo();
    } catch (const engine::Exception& failure) {
      ShowFailureOrOutOfMemory(file.view, failure);
    } catch (const std::bad_alloc&) {
      file.view.ShowOutOfMemory();
    }
  }
  folders.Flush();

  bool allDone = true;
  for (BatchFile& file : files_) {
    file.view.Release();
    allDone = allDone && file.view.Converted();
  }
  files_.clear();
  drafts_.clear();
  bytes_ = 0;
  return allDone;
}

}  // namespace cli
