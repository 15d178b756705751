// File: batch/batch_files.h
//
// Which files a batch takes: the files named, whatever their extension, and
// the files a named folder gives (batch/folder_files.h), in the order given;
// and, among them, the outputs of an earlier run, which are not converted
// again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/file_outcome.h"

namespace batch {

// The entries of a batch: the files, UTF-8 paths in the order they are
// taken, and for some of them the outcome decided before the batch (an
// earlier run's output, a folder that could not be read) at the same index;
// `decided` is empty or as long as `files`.
struct BatchFiles {
  std::vector<std::string> files;
  std::vector<std::optional<FileOutcome>> decided;
};

}  // namespace batch
