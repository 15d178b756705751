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

#include "batch/batch_files.h"
#include "cli/status_line.h"

namespace cli {

// Prints the line of each of the batch's files (UTF-8 paths) on `out`; a
// file that cannot be opened also gets why on `err`, the conversion's second
// line ("Нет прав на доступ к файлу или к его папке."); a file that cannot be
// looked at (a name Windows-1251 cannot spell, a read that fails, memory run
// out) gets its message on `err` instead, and so does a folder that could not
// be read. Lines on `err` start with the file's name when the batch names
// each file (batch::NamesEachFile). An earlier run's output, which the
// conversion skips, gets the line that says so. Gives whether the conversion
// would convert every file but those it skips, as far as their contents go
// (an output that exists already is not looked for), and false when there is
// no file at all.
bool ReportDetections(const batch::BatchFiles& batch, std::ostream& out, std::ostream& err, StatusLine& status);

}  // namespace cli
