/*
 * Counts outcomes by kind in a fixed array, and refusals and failures by their text in two
 * vectors. Expect may allocate and must come before Count, which only searches, so counting
 * allocates nothing. The constructor puts the out-of-memory group first among the causes.
 */
#include "batch/batch_summary.h"

#include <algorithm>
#include <numeric>

namespace batch {
namespace {

// Only refusals and failures have groups. Any other kind gets null, which Expect and Count pass
// over.
std::vector<OutcomeGroup>* GroupsOf(OutcomeKind kind, std::vector<OutcomeGroup>& reasons,
                                    std::vector<OutcomeGroup>& causes) {
  if (kind == OutcomeKind::Refused) return &reasons;
  if (kind == OutcomeKind::Failed) return &causes;
  return nullptr;
}

// This is a linear search for exact text, and the first match is returned.
OutcomeGroup* Find(std::vector<OutcomeGroup>& groups, const std::string& text) noexcept {
  const auto found = std::find_if(groups.begin(), groups.end(), [&](const OutcomeGroup& g) { return g.text == text; });
  return found == groups.end() ? nullptr : &*found;
}

}  // namespace

// Placing this group first lets CountOutOfMemory reach it through front() with no search.
BatchSummary::BatchSummary() { causes_.push_back({std::string(OutOfMemorySecondLine()), 0}); }

const std::string& BatchSummary::GroupText(const FileOutcome& outcome) noexcept {
  // A failure with no second line is grouped by its first line. A refusal is always grouped by its
  // second line, even an empty one.
  if (outcome.kind == OutcomeKind::Failed && outcome.secondLine.empty()) return outcome.firstLine;
  return outcome.secondLine;
}

void BatchSummary::Expect(const FileOutcome& outcome) {
  std::vector<OutcomeGroup>* groups = GroupsOf(outcome.kind, reasons_, causes_);
  // A text already grouped adds nothing, which keeps the groups in the order they were first met.
  if (groups == nullptr || Find(*groups, GroupText(outcome)) != nullptr) return;
  groups->push_back({GroupText(outcome), 0});
}

void BatchSummary::Count(const FileOutcome& outcome) noexcept {
  ++counts_[static_cast<std::size_t>(outcome.kind)];
  if (std::vector<OutcomeGroup>* groups = GroupsOf(outcome.kind, reasons_, causes_)) {
    // When no group has the text, only the count for the kind rises.
    if (OutcomeGroup* group = Find(*groups, GroupText(outcome))) ++group->files;
  }
}

void BatchSummary::CountOutOfMemory() noexcept {
  // This counts as Failed and also in the out-of-memory group.
  ++counts_[static_cast<std::size_t>(OutcomeKind::Failed)];
  ++causes_.front().files;
}

std::size_t BatchSummary::Total() const noexcept { return std::accumulate(counts_.begin(), counts_.end(), std::size_t{0}); }

// For example, 3 converted plus 1 earlier output out of 4 total gives true. An empty batch gives 0
// == 0, which is true.
bool BatchSummary::AllDone() const noexcept {
  return Files(OutcomeKind::Converted) + Files(OutcomeKind::ConvertedWithSubstitutes) +
             Files(OutcomeKind::EarlierOutput) ==
         Total();
}

}  // namespace batch
