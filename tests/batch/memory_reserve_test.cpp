// The memory reserve under threads, and what the last resort tells.
//
// Linked with -Wl,--wrap=free (see tests/batch/CMakeLists.txt): a free() made
// while `slowFrees` is set takes a while, so that a second thread running
// out of memory meets the first in the middle of spending the reserve.
#include "batch/memory_reserve.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" void __real_free(void* block);

namespace {

std::atomic<bool> slowFrees{false};

}  // namespace

extern "C" void __wrap_free(void* block) {
  if (block != nullptr && slowFrees.load()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  __real_free(block);
}

namespace {

int reports = -1;  // the child's end of a pipe to the test

void Report(char what) {
  const ssize_t ignored = ::write(reports, &what, 1);
  static_cast<void>(ignored);
}

// Late enough for the first thread to have told of its bad_alloc.
[[noreturn]] void LastResort() {
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  Report('L');
  ::_exit(3);
}

// More than any allocator gives: operator new fails at once, every time.
void RunOutOfMemory() {
  try {
    static_cast<void>(::operator new(SIZE_MAX / 2));
  } catch (const std::bad_alloc&) {
    Report('B');
  }
}

// Two threads run out of memory at the same moment: the reserve is spent
// once, by the first, which gets bad_alloc; the second finds it spent and
// calls the last resort. Freed twice, it would end the program in the C
// library's abort instead.
TEST(MemoryReserve, TwoThreadsRunningOutTogetherSpendItOnce) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's operator new ends the program where it cannot allocate, before any new-handler";
#endif
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(channel[0]);
    reports = channel[1];
    if (!batch::InstallMemoryReserve(LastResort)) ::_exit(2);
    slowFrees = true;
    std::thread first(RunOutOfMemory);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the first is freeing by now
    std::thread second(RunOutOfMemory);
    first.join();
    second.join();
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string reported;
  char what;
  while (::read(channel[0], &what, 1) == 1) reported += what;
  ::close(channel[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << " after " << reported;
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(reported, "BL");
}

void Collect(void* context, std::string_view text) { static_cast<std::string*>(context)->append(text); }

// What the last resort prints: the two lines for every file whose outcome
// was not printed yet, or for the program when none is left.
TEST(MemoryReserve, TellsEveryUntoldFile) {
  const std::vector<std::string> files = {"a.txt", "b.txt", "c.txt"};
  struct {
    const char* name;
    std::size_t first;
    bool labelled;
    std::string told;
  } const cases[] = {
      {"two of three untold", 1, true,
       "b.txt: Ошибка: Out of memory\nb.txt: Не хватило памяти.\n"
       "c.txt: Ошибка: Out of memory\nc.txt: Не хватило памяти.\n"},
      {"a single file, unlabelled", 2, false, "Ошибка: Out of memory\nНе хватило памяти.\n"},
      {"none untold", 3, true, "Ошибка: Out of memory\nНе хватило памяти.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    batch::SetUntoldFiles(std::span(files).subspan(c.first), c.labelled);
    std::string text;
    batch::TellUntoldFiles(Collect, &text);
    EXPECT_EQ(text, c.told);
  }
  batch::SetUntoldFiles({}, false);
  std::string text;
  batch::TellUntoldFiles(Collect, &text);
  EXPECT_EQ(text, "Ошибка: Out of memory\nНе хватило памяти.\n");
}

}  // namespace
