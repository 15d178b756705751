// File: cli/status_line.h
//
// One line on a terminal's standard error, drawn over itself while a batch
// runs: how many files are done, and which one is under way. Cleared before
// any message is printed, so that messages never end up in the middle of it.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

namespace cli {

class StatusLine {
 public:
  // Draws nothing unless `enabled`; a line is cut to fit `columns`.
  StatusLine(std::ostream& err, std::size_t columns, bool enabled);

  // "Готово <done> из <total>: <file>" over the line before.
  void Show(std::size_t done, std::size_t total, const std::string& file);
  // Erases the line, when one is shown.
  void Clear();

 private:
  std::string FitColumns(const std::string& text) const;

  std::ostream& err_;
  std::size_t columns_;
  bool enabled_;
  bool shown_ = false;
};

}  // namespace cli
