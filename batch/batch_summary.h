// File: batch/batch_summary.h
//
// The counts a batch ends with: how many of its files ended in each kind of
// outcome (batch/file_outcome.h), the refusals grouped by their reason and
// the failures by their cause, for the summary a front end shows at the end
// (front/batch_summary_texts.h has its words).
//
// Counting a file needs no memory, so that a file whose output has its name
// is counted however little memory is left: its group is made when its
// outcome is made ready (Expect), and only found when it is counted.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "batch/file_outcome.h"

namespace batch {

// Files that share a reason or a cause: its text (Windows-1251), and how
// many.
struct OutcomeGroup {
  std::string text;
  std::size_t files = 0;
};

class BatchSummary {
 public:
  // Makes the group of the files that run out of memory, which no other
  // outcome makes ready. Throws std::bad_alloc.
  BatchSummary();

  // Makes room for counting `outcome`: its group, when its kind has groups.
  // Throws std::bad_alloc.
  void Expect(const FileOutcome& outcome);
  // Counts `outcome`, whose group Expect has made.
  void Count(const FileOutcome& outcome) noexcept;
  // Counts a file whose turn ran out of memory: a failure, by that cause.
  void CountOutOfMemory() noexcept;

  // How many files ended in `kind`.
  std::size_t Files(OutcomeKind kind) const noexcept { return counts_[static_cast<std::size_t>(kind)]; }
  // How many outcomes were counted in all.
  std::size_t Total() const noexcept;
  // True when every file counted was done (IsDone).
  bool AllDone() const noexcept;
  // The refusals by reason (the refusal's second line; the empty text for a
  // refusal that gives none) and the failures by cause (the failure's second
  // line, or its first where it has no second), each in the order first met
  // (running out of memory first). Groups of no file are among them (made
  // ready for a file that ended otherwise), for the reader to pass over:
  // reading them allocates nothing.
  const std::vector<OutcomeGroup>& RefusalReasons() const noexcept { return reasons_; }
  const std::vector<OutcomeGroup>& FailureCauses() const noexcept { return causes_; }

  // The text a refused or failed outcome is grouped by.
  static const std::string& GroupText(const FileOutcome& outcome) noexcept;

 private:
  static constexpr std::size_t Kinds = static_cast<std::size_t>(OutcomeKind::NotReached) + 1;
  std::array<std::size_t, Kinds> counts_{};
  std::vector<OutcomeGroup> reasons_;
  std::vector<OutcomeGroup> causes_;  // the first: running out of memory
};

}  // namespace batch
