// File: batch/batch_run.h
//
// Converting many files in one go, for every front end: in groups, each
// file's output written to a draft, the group's drafts made durable together
// and published in input order (batch/group_commit.h), so that a batch of
// many files costs about what writing them does, not a flush a file, while
// each file still ends exactly as it would alone: the same checks, the same
// reading, the same first and second lines. The outcomes reach the front end
// through a BatchReport (batch/batch_report.h), never printed here.
//
// Running out of memory anywhere in a file's turn fails that file alone,
// where the memory reserve is installed (batch/memory_reserve.h); the files
// whose outcome is not told yet are kept for the last resort.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_files.h"
#include "batch/batch_report.h"
#include "batch/batch_summary.h"
#include "engine/conversion_run.h"
#include "engine/text_holders.h"

namespace batch {

// The conversion called per file, up to its output's draft;
// engine::DraftConversion unless a test puts another in.
using ConvertRoutine = std::function<std::optional<engine::DraftedOutput>(const std::string&, engine::TextBuffer&,
                                                                          engine::ConversionView&)>;

// How many files' drafts wait at most to be made durable together: as many
// as measured to bring a batch of small files close to its unflushed time,
// each holding a descriptor open; the bytes bound how much a kill can
// cost a batch of large ones.
struct BatchLimits {
  std::size_t files = 256;
  std::uint64_t bytes = 32 * 1024 * 1024;
};

// The limits for a batch of this process: a group's drafts stay open until
// it is published, each with its folder, so a group holds at most a quarter
// of the descriptors the process may have, which leaves half of them to
// everything else.
BatchLimits ProcessBatchLimits();

// Converts the files of `batch` (which must outlive the run) in groups
// within `limits`, telling `report` of each file in input order; a file
// whose outcome was decided before is told that outcome, unconverted. A
// single file is flushed by itself, as the window does. A failure of one
// file (stream failures, the engine's other failures and running out of
// memory alike) is that file's outcome, and the next file is taken. Once
// the report asks to stop, the group in hand is committed and every file
// left is told that it was not reached. Gives the counts of the outcomes
// told. Throws std::bad_alloc only where not even the counts fit, before
// the first file.
BatchSummary ConvertBatch(const BatchFiles& batch, BatchReport& report, const ConvertRoutine& convert,
                          const BatchLimits& limits);

}  // namespace batch
