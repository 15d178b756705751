// File: cli/batch.h
//
// Converting the files of ulvar-convert's command line: in groups, each
// file's output written to a draft, the group's drafts made durable together
// and published in input order (cli/group_commit.h), so that a batch of many
// files costs about what writing them does, not a flush a file, while each
// file still ends exactly as it would alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/status_line.h"
#include "engine/conversion_run.h"
#include "engine/text_holders.h"

namespace cli {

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

// Converts `files` (UTF-8 paths) in groups within `limits`, showing the
// progress on `status`. A group's messages are printed once its outputs are
// published, in input order; each line starts with the file's name when
// there are several files. A single file is flushed by itself, as the window
// does. A failure of one file (stream failures, the engine's other failures
// and running out of memory alike) is reported for that file, and the next
// file is taken. Gives whether every file was converted.
bool ConvertBatch(const std::vector<std::string>& files, std::ostream& out, std::ostream& err, StatusLine& status,
                  const ConvertRoutine& convert, const BatchLimits& limits);

}  // namespace cli
