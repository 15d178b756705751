// What a window keeps of a batch (TBatchProgress): telling a file, even one
// that ran out of memory, takes no memory, for the batch's thread may have
// none left and its reserve spent; each file still gets its line, in the
// batch's order, once the batch has ended. Allocations are counted through
// this program's own operator new.
#include "front/batch_progress.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/batch_summary.h"
#include "batch/file_outcome.h"
#include "engine/code_pages.h"
#include "front/batch_summary_texts.h"
#include "front/batch_window_texts.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  if (counting.load()) ++allocations;
  if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
  throw std::bad_alloc();
}
// Freed as allocated, which a sanitizer's own operator delete would not
// know; kept out of line, so that the compiler pairs it with operator new.
[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

// The allocations made while it lives.
class Counted {
 public:
  Counted() {
    allocations = 0;
    counting = true;
  }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  ~Counted() { counting = false; }
  static long Made() { return allocations.load(); }
};

const std::string OutOfMemory = ": Ошибка: Out of memory. Не хватило памяти.";

TEST(TBatchProgress, TellsEachFileWithoutMemoryAndListsItsLineAfterwards) {
  const std::vector<std::string> files{"/папка/a.txt", "/папка/b.txt", "/папка/c.txt"};
  int changes = 0;
  front::TBatchProgress progress(files, [&changes]() noexcept { ++changes; });
  const batch::FileOutcome first = batch::NotReachedOutcome(files[0]);
  const batch::FileOutcome third = batch::NotReachedOutcome(files[2]);
  std::string firstTelling;
  std::string thirdTelling;
  progress.Prepare(first, firstTelling);
  progress.Prepare(third, thirdTelling);
  const std::string firstLine = engine::TargetToUtf8(firstTelling);
  {
    const Counted counted;
    progress.Tell(first, std::move(firstTelling));
    progress.TellOutOfMemory(files[1]);
    progress.Tell(third, std::move(thirdTelling));
    EXPECT_EQ(Counted::Made(), 0);
  }
  EXPECT_GT(changes, 0);
  EXPECT_EQ(progress.Done(), 3U);
  const std::vector<std::string> lines = progress.Lines();
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0], files[0] + ": " + engine::TargetToUtf8(front::OutcomeLineText(first)));
  EXPECT_EQ(lines[1], files[1] + OutOfMemory);
  EXPECT_EQ(lines[2], files[2] + ": " + engine::TargetToUtf8(front::OutcomeLineText(third)));
}

// A batch whose counts did not fit, before its first file, or after some:
// every file not told yet is told and counted as lost for want of memory.
TEST(TBatchProgress, TellsTheRestOutOfMemory) {
  for (const std::size_t toldBefore : {0U, 1U}) {
    SCOPED_TRACE(toldBefore);
    const std::vector<std::string> files{"a.txt", "b.txt", "c.txt"};
    front::TBatchProgress progress(files, []() noexcept {});
    batch::BatchSummary summary;
    if (toldBefore == 1) progress.TellOutOfMemory(files[0]);
    progress.TellRestOutOfMemory(summary);
    EXPECT_EQ(progress.Lines(), (std::vector<std::string>{"a.txt" + OutOfMemory, "b.txt" + OutOfMemory,
                                                          "c.txt" + OutOfMemory}));
    const std::string counts = toldBefore == 0 ? "Не конвертировано из-за ошибки: 3 файла\n  Не хватило памяти — 3 файла\n"
                                               : "Не конвертировано из-за ошибки: 2 файла\n  Не хватило памяти — 2 файла\n";
    EXPECT_EQ(engine::TargetToUtf8(front::SummaryText(summary)), counts);
  }
}

}  // namespace
