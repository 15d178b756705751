// File: batch/batch_files.h
//
// Which files a batch takes: the files named, whatever their extension, and
// the files a named folder gives (batch/folder_files.h), in the order given;
// and, among them, the outputs of an earlier run, which are not converted
// again.
#pragma once

#include <cstddef>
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
  // True when a folder was among what the batch was given.
  bool fromFolder = false;
};

// True when the batch's outcomes are to say which file each is about: there
// are several files, or they came from a folder.
bool NamesEachFile(const BatchFiles& batch);

// How many files the batch holds, the folders that could not be read left
// out: what a window asks the user about before it converts them.
std::size_t FileCount(const BatchFiles& batch);

// The batch of `arguments` (UTF-8 paths, in order): a folder gives its
// files (FolderFiles, batch/folder_files.h), and a folder in it that cannot
// be read the outcome that says so; anything else is taken as a file,
// whatever its extension, even where no file is (the run says so). Earlier
// runs' outputs are then marked (MarkEarlierOutputs). Throws std::bad_alloc.
BatchFiles GatherBatchFiles(const std::vector<std::string>& arguments);

// Gives each file of the batch whose name is the output name of another of
// its files (engine::OutputPathFor: "отчёт_converted.txt" beside
// "отчёт.txt") the outcome of an earlier run's output, so that it is not
// converted again. Names are compared as they stand, after what the host
// drops from their ends (engine::HostNameOf), and on Windows case apart;
// "dir/a_converted.txt" and "./dir/a.txt" are not taken for each other.
// Files already decided, and names Windows-1251 cannot spell, take no part.
void MarkEarlierOutputs(BatchFiles& batch);

}  // namespace batch
