// File: batch/memory_reserve.h
//
// Running out of memory, told as any other failure and never an abort.
//
// Throwing std::bad_alloc needs memory of its own, for the exception, and
// where none is left the C++ runtime can only abort. So memory is put aside:
// once the reserve is installed, an allocation that fails, on any thread,
// frees it and throws, so that the failure reaches its handler; the run takes
// the reserve again at each file and before it gives a group's outputs their
// names (RefillMemoryReserve). Where a failure finds the reserve spent, the
// last resort ends the program: it must allocate nothing, remove what the
// program made (engine::RemoveListedFiles), tell each file whose outcome
// was not printed yet that memory ran out (TellUntoldFiles), and end the
// batch with its counts (CountUntoldFiles); EndOutOfMemory does all of it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "batch/batch_summary.h"

namespace batch {

// What a file, or the program, that ran out of memory gets: UTF-8 already,
// so that printing them needs no memory of their own.
inline constexpr std::string_view OutOfMemoryLine = "Ошибка: Out of memory\n";
inline constexpr std::string_view OutOfMemoryCauseLine = "Не хватило памяти.\n";

// Installs the reserve and the new-handler that spends it. Returns false,
// having installed nothing, when the reserve cannot be had at all.
bool InstallMemoryReserve(void (*lastResort)());

// Takes the reserve again once a failure has spent it. Returns false when it
// is installed and cannot be had: the next failure ends the program.
bool RefillMemoryReserve() noexcept;

// The files, UTF-8 as given, whose outcome is not printed yet: from the
// first of them to the end of the run's list, which must outlive the run.
// `labelled` when their lines start with their names. Empty outside a run.
void SetUntoldFiles(std::span<const std::string> files, bool labelled) noexcept;
std::span<const std::string> UntoldFiles() noexcept;

// The counts of the batch under way, when it names each file
// (batch::NamesEachFile), for the last resort to end the batch with; null
// when there is none. The counts must outlive the batch, or be set back to
// null first.
void SetUntoldSummary(BatchSummary* summary) noexcept;
// Counts each untold file in the batch's counts as lost for want of memory,
// once, and gives the counts; null when there are none. Allocates nothing.
const BatchSummary* CountUntoldFiles() noexcept;

// Writes, through `write` with `context`, the two out-of-memory lines for
// each untold file, each line after its name and ": " when they are
// labelled, or the two lines alone when no file is untold. Allocates nothing.
void TellUntoldFiles(void (*write)(void* context, std::string_view text), void* context) noexcept;

// Writes `text` to the standard error as a last resort may: at once, through
// no stream and with no memory; what cannot be written is lost.
void WriteToStandardError(void* context, std::string_view text) noexcept;

// How a program writes a batch's counts with no memory, through `write`.
using SummaryWriter = void (*)(const BatchSummary& summary, void (*write)(void* context, std::string_view text),
                               void* context) noexcept;

// The last resort of every program: removes what the program made, tells
// each untold file on the standard error, then the batch's counts through
// `writeSummary` where it is given and the batch has them, and ends the
// program at once with `status`. Allocates nothing.
[[noreturn]] void EndOutOfMemory(int status, SummaryWriter writeSummary = nullptr) noexcept;

}  // namespace batch
