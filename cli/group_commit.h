// File: cli/group_commit.h
//
// The group commit of a batch: the files of a group have had their outputs
// written to drafts (engine::DraftConversion), and their messages held back
// (ConsoleView::Defer). Committing the group makes the drafts durable
// together, publishes them in input order, flushes each folder that got a
// name once, and only then prints the group's messages, in input order too:
// a success is told only of an output whose name is durable.
//
// Running out of memory fails a file before its output is named, never
// after: what a named output still needs (its success line, its folder's
// flush) is made ready before the first name is given, and a name is given
// only while the memory reserve is in place for a failure to be told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "cli/console_view.h"
#include "engine/conversion_run.h"

namespace cli {

// One file of a batch: its messages, held back, and its output's draft
// while it waits for the group's flush.
struct BatchFile {
  ConsoleView view;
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

  // Adds a file, its messages held back from now on; the group must not be
  // full.
  ConsoleView& Add(ConsoleView view) noexcept;
  // Gives the file added last its draft.
  void AddDraft(engine::DraftedOutput draft) noexcept;

  // Commits the group as above and empties it. Gives whether all of its
  // files were converted. Each file gets one outcome: its success, the
  // run's message, or that memory ran out.
  bool Commit();

 private:
  std::vector<BatchFile> files_;
  std::vector<engine::DraftedOutput*> drafts_;
  std::uint64_t bytes_ = 0;
};

}  // namespace cli
