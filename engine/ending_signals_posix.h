// File: engine/ending_signals_posix.h
//
// Implementation details of the POSIX file layer, past host_files.h: the
// table of files that a signal ending the program takes along (named drafts
// and outputs written under their own name, see NewFile), and the gate that
// keeps the table and the files it lists in step. RemoveListedFiles
// (host_files.h) walks the table.
//
// A file to be listed is made, and the table is changed, only inside a
// TableGate, with the ending signals blocked in the thread that enters:
// made and listed with no ending in between, on any thread.
#pragma once

#include <string>

#include <signal.h>

namespace engine::host_files_internal {

// Takes over the signals that end a program by default (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT), once, when the first file to remove appears, so that
// they remove every listed file before they take their course. A signal the
// program ignores or handles itself is left as it is.
void CatchEndingSignals();

// Held while a file to be listed is made or named, and while the table
// changes. Gates nest within one thread. A thread that comes to the gate
// after an ending signal closed it waits there for the end; no thread may
// allocate or free memory inside it, for the handler's thread may have been
// stopped inside malloc.
class TableGate {
 public:
  TableGate();
  TableGate(const TableGate&) = delete;
  TableGate& operator=(const TableGate&) = delete;
  ~TableGate();

 private:
  static thread_local int depth_;
  sigset_t previous_{};
};

// Lists `name` in the open folder `folder` for removal; returns its slot, or
// -1 when the table is full or the name too long for it (such a file is
// still removed on every other way out). Takes the gate itself.
int List(int folder, const std::string& name);

// Takes a slot out of the table; nothing for -1. Takes the gate itself.
void Unlist(int slot);

}  // namespace engine::host_files_internal
