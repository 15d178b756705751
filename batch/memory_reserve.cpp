/*
 * Keeps a 64 KiB block aside through a new-handler, so a failed allocation can free it and throw
 * std::bad_alloc instead of aborting. Shared atomics record the block, the files whose outcome is
 * not yet printed, and the batch counts. The run sets these, and the last resort reads them.
 * EndOutOfMemory ties them together: it removes listed files, prints the two lines for each
 * unreported file, writes the counts, and exits without unwinding.
 */
#include "batch/memory_reserve.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "engine/host_files.h"

namespace batch {
namespace {

// About what the C++ runtime keeps for exceptions when it can.
constexpr std::size_t ReserveSize = 64 * 1024;
// Taken by whichever thread runs out first: flush threads may run out at
// the same moment, and the reserve is freed once.
std::atomic<void*> reserve{nullptr};
void (*reserveLastResort)() = nullptr;

std::atomic<const std::string*> untoldFirst{nullptr};
std::atomic<const std::string*> untoldEnd{nullptr};
std::atomic<bool> untoldLabelled{false};
std::atomic<BatchSummary*> untoldSummary{nullptr};

void SpendReserve() {
  // The exchange lets only one thread take the block. Any other thread that runs out at the same
  // moment finds null and falls through to the last resort.
  if (void* spare = reserve.exchange(nullptr)) {
    std::free(spare);
    // Freeing the block gives the runtime room to allocate the exception being thrown.
    throw std::bad_alloc();
  }
  reserveLastResort();
  std::abort();  // a last resort that returned
}

}  // namespace

bool InstallMemoryReserve(void (*lastResort)()) {
  // The block comes from malloc rather than new, so allocating the reserve itself never reaches
  // the new-handler.
  void* spare = std::malloc(ReserveSize);
  if (spare == nullptr) return false;
  reserve.store(spare);
  reserveLastResort = lastResort;
  std::set_new_handler(SpendReserve);
  return true;
}

bool RefillMemoryReserve() noexcept {
  // With no reserve installed, or with the block still in place, there is nothing to take back.
  if (reserveLastResort == nullptr || reserve.load() != nullptr) return true;
  void* spare = std::malloc(ReserveSize);
  if (spare == nullptr) return false;
  void* none = nullptr;
  // If another thread refilled first, this block is freed instead of replacing that one.
  if (!reserve.compare_exchange_strong(none, spare)) std::free(spare);
  return true;
}

void SetUntoldFiles(std::span<const std::string> files, bool labelled) noexcept {
  untoldLabelled.store(labelled);
  // The end is stored before the first. A reader that sees a null, or an end before the first,
  // gives an empty span.
  untoldEnd.store(files.data() + files.size());
  untoldFirst.store(files.data());
}

std::span<const std::string> UntoldFiles() noexcept {
  const std::string* first = untoldFirst.load();
  const std::string* end = untoldEnd.load();
  if (first == nullptr || end == nullptr || end < first) return {};
  return {first, end};
}

void SetUntoldSummary(BatchSummary* summary) noexcept { untoldSummary.store(summary); }

const BatchSummary* CountUntoldFiles() noexcept {
  // The exchange clears the pointer, so a second call counts nothing and returns null.
  BatchSummary* summary = untoldSummary.exchange(nullptr);
  if (summary == nullptr) return nullptr;
  for (std::size_t i = UntoldFiles().size(); i > 0; --i) summary->CountOutOfMemory();
  return summary;
}

void TellUntoldFiles(void (*write)(void* context, std::string_view text), void* context) noexcept {
  const std::span<const std::string> files = UntoldFiles();
  if (files.empty()) {
    write(context, OutOfMemoryLine);
    write(context, OutOfMemoryCauseLine);
    return;
  }
  const bool labelled = untoldLabelled.load();
  for (const std::string& file : files) {
    for (const std::string_view line : {OutOfMemoryLine, OutOfMemoryCauseLine}) {
      if (labelled) {
        write(context, file);
        // For a file named a.txt, each labelled line reads a.txt: followed by the line.
        write(context, ": ");
      }
      write(context, line);
    }
  }
}

void WriteToStandardError(void*, std::string_view text) noexcept {
#ifdef _WIN32
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
#else
  // write sends the text to the descriptor at once with no buffering. Its result is ignored
  // because nothing more can be done.
  const ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
  static_cast<void>(ignored);
#endif
}

void EndOutOfMemory(int status, SummaryWriter writeSummary) noexcept {
  // Files are removed before anything is printed. _exit or ExitProcess then ends the program
  // without unwinding any stack.
  engine::RemoveListedFiles();
  TellUntoldFiles(WriteToStandardError, nullptr);
  if (writeSummary != nullptr) {
    if (const BatchSummary* summary = CountUntoldFiles()) writeSummary(*summary, WriteToStandardError, nullptr);
  }
#ifdef _WIN32
  ::ExitProcess(static_cast<UINT>(status));
#else
  ::_exit(status);
#endif
}

}  // namespace batch
