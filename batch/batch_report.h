// File: batch/batch_report.h
//
// What a front end hears of a batch (batch/batch_run.h): the file in hand,
// each file's outcome once it is final, in input order, and the end. The
// command line prints them (cli/console_view.h); a window lists and counts
// them. Nothing here prints or draws.
//
// A file's outcome reaches the report in two steps, so that telling it
// needs no memory once its output has a name: Prepare, while memory may
// still fail the file (in its turn, or for a success before its output is
// named), makes ready whatever Tell will need; Tell, once the outcome is
// final, needs no more. Prepare may come twice for a file, the second
// replacing the first: a success whose naming fails is prepared again as
// its failure.
#pragma once

#include <cstddef>
#include <string>

#include "batch/file_outcome.h"

namespace batch {

class BatchReport {
 public:
  virtual ~BatchReport() = default;

  // The turn of `file` (UTF-8 as given) begins, `done` of `total` files
  // being done. May throw std::bad_alloc, which fails that file for want of
  // memory.
  virtual void FileBegins(std::size_t done, std::size_t total, const std::string& file) = 0;
  // Makes ready the telling of `outcome` into `telling`, which the batch
  // keeps with the outcome until Tell. May throw std::bad_alloc: the file
  // then ends for want of memory.
  virtual void Prepare(const FileOutcome& outcome, std::string& telling) = 0;
  // Tells a file's final outcome, as prepared: a success only once the
  // output's name is durable. The telling is moved in, so that keeping it
  // needs no memory.
  virtual void Tell(const FileOutcome& outcome, std::string telling) noexcept = 0;
  // Tells that `file`'s turn ran out of memory; needs no memory.
  virtual void TellOutOfMemory(const std::string& file) noexcept = 0;

  // The conversion's progress within the file in hand, and a moment for the
  // front end's waiting events (engine::ConversionView's SetProgress and
  // ProcessEvents).
  virtual void SetProgress(int /*percent*/) {}
  virtual void ProcessEvents() {}
  // Asked before each file's turn: true stops the batch there, the files
  // left told as not reached.
  virtual bool StopRequested() { return false; }
};

}  // namespace batch
