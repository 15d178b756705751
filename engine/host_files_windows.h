// File: engine/host_files_windows.h
//
// Implementation details of the Windows file layer, past host_files.h: the
// steps by which a NewFile is written and published, in the order they are
// tried, and a seam through which tests make a step fail or wait.
//
// A NewFile is written to a draft "~ulvar-" + six letters + ".tmp" beside
// its path, marked for deletion while it is written (so the system removes
// it when the process ends in any way), unmarked, and renamed through its
// open handle to a name that must be free. Where the disk refuses a step,
// the next one is tried, and the refusal is remembered for the folder for
// the rest of the process, unless it is a rename denied (another program may
// hold the file for a moment):
//   rename through the handle -> MoveFileExW without replacing -> the file
//   created under its own name (CREATE_NEW), written and flushed there.
#pragma once

namespace engine::host_files_internal {

enum class Step {
  CreateDraft,      // CreateFileW of the draft, CREATE_NEW
  MarkForDeletion,  // FileDispositionInfo, true
  Write,            // WriteFile
  Flush,            // FlushFileBuffers
  Unmark,           // FileDispositionInfo, false, just before the rename
  RenameByHandle,   // FileRenameInfo, ReplaceIfExists false
  Move,             // MoveFileExW without MOVEFILE_REPLACE_EXISTING
  CreateInPlace,    // CreateFileW of the path itself, CREATE_NEW
};

// Called before every step; returns 0 to let the step run, or a Win32 error
// code with which the step then fails. It may also wait. Tests only.
using StepHook = unsigned long (*)(Step step);
void SetStepHookForTests(StepHook hook);

// Forgets what the disks refused so far in this process. Tests only.
void ForgetRefusalsForTests();

}  // namespace engine::host_files_internal
