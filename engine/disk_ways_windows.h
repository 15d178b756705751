// File: engine/disk_ways_windows.h
//
// Implementation details of the Windows file layer, past host_files.h and
// host_files_windows.h: what each folder's disk refused so far of the steps
// by which a new file is written and named, so that every later file there
// goes straight to the way that works.
#pragma once

#include <string>

#include <windows.h>

namespace engine::host_files_internal {

// The steps a folder's disk was found not to offer.
struct Refusals {
  bool draft = false;
  bool mark = false;
  bool renameByHandle = false;
  bool move = false;
};

// What the disk of `folder` (the system's name) refused so far.
Refusals RefusalsOf(const std::wstring& folder);

// Remembers that the disk of `folder` refuses `step`, when `error` says that
// it does not offer the step at all, rather than that this one file failed.
void RememberRefusal(const std::wstring& folder, bool Refusals::*step, DWORD error);

}  // namespace engine::host_files_internal
