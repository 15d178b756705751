// File: cli/detection_report.h
//
// ulvar-convert --detect: one line a file on standard output, its name, a
// tab, and what converting it would do, converting nothing: the reading the
// conversion decodes it by ("Win1251"), or the reason it refuses it (the
// same reason the conversion gives). Where the detection's own verdict
// differs, it comes first and the conversion's follows in brackets: "ASCII
// (Win1251)" for a mostly Latin text whose few Russian words are in
// Windows-1251, "UTF-16LE (Неизвестный формат файла!)" for a mark with no
// text behind it.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/status_line.h"

namespace cli {

// Prints the line of each of `files` (UTF-8 paths) on `out`; a file that
// cannot be opened also gets why on `err`, the conversion's second line
// ("Нет прав на доступ к файлу или к его папке."); a file that cannot be
// looked at (a name Windows-1251 cannot spell, a read that fails, memory run
// out) gets its message on `err` instead. Lines on `err` start with the
// file's name when there are several files. Gives whether the conversion
// would convert every file, as far as their contents go (an output that
// exists already is not looked for).
bool ReportDetections(const std::vector<std::string>& files, std::ostream& out, std::ostream& err,
                      StatusLine& status);

}  // namespace cli
