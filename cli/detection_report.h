// File: cli/detection_report.h
//
// ulvar-convert --detect: one line a file on standard output, its name, a
// tab, and the detection's result, converting nothing.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/status_line.h"

namespace cli {

// Prints the line of each of `files` (UTF-8 paths) on `out`; a file that
// cannot be looked at (a name Windows-1251 cannot spell, a read that fails,
// memory run out) gets its message on `err` instead, with its name when there
// are several files. Gives whether every file has an encoding that can be
// converted.
bool ReportDetections(const std::vector<std::string>& files, std::ostream& out, std::ostream& err,
                      StatusLine& status);

}  // namespace cli
