// File: cli/console_view.h
//
// How ulvar-convert tells of its files: a BatchReport (batch/batch_report.h)
// that prints each file's outcome instead of showing boxes, successes on
// standard output and everything else on standard error, each line with the
// file's name when a batch has several files, over the status line
// (cli/status_line.h), which it keeps up to date.
//
// The outcomes' texts are Windows-1251; every line is turned into UTF-8
// where it is made ready, so that printing it needs no memory.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "batch/batch_report.h"
#include "batch/batch_summary.h"
#include "cli/status_line.h"

namespace cli {

// Prints the two out-of-memory lines (batch/memory_reserve.h) on `err`, each
// after `label` and ": " unless the label is empty, with nothing that needs
// more memory.
void PrintOutOfMemory(std::ostream& err, const std::string& label);

// The lines of a message (Windows-1251, one line, or two after
// engine::MessageLineBreak) as UTF-8, each after `label` and ": " unless the
// label is empty, and each ending in "\n".
std::string LabelledLines(const std::string& label, std::string_view text);

// Writes the batch's summary (front/batch_summary_texts.h) in UTF-8 through
// `write` with `context`, with nothing that needs memory, so that a batch
// that ran short of it still ends with its counts, even from the last
// resort, which has no stream left.
void WriteSummaryUtf8(const batch::BatchSummary& summary, void (*write)(void* context, std::string_view text),
                      void* context) noexcept;
// The same on `err`.
void PrintSummary(std::ostream& err, const batch::BatchSummary& summary);

class ConsoleView : public batch::BatchReport {
 public:
  // Labels each line with its file when `labelled`; shows the progress on
  // `status`, and clears it before any line is printed.
  ConsoleView(std::ostream& out, std::ostream& err, StatusLine& status, bool labelled);

  void FileBegins(std::size_t done, std::size_t total, const std::string& file) override;
  // Makes the outcome's lines ready, labelled and in UTF-8, into `telling`.
  // Conversions and skipped earlier outputs go to `out`, everything else to
  // `err`.
  void Prepare(const batch::FileOutcome& outcome, std::string& telling) override;
  void Tell(const batch::FileOutcome& outcome, std::string telling) noexcept override;
  void TellOutOfMemory(const std::string& file) noexcept override;

 private:
  std::ostream& out_;
  std::ostream& err_;
  StatusLine& status_;
  bool labelled_;
};

}  // namespace cli
