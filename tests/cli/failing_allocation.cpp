// A library put before the C library with LD_PRELOAD, for the memory
// pressure test: it fails allocations the way a machine out of memory does,
// at a chosen point of a run. Counting starts when the program makes its
// first new file (a draft, or an output written under its own name), so
// that a sweep over the count reaches every allocation of the batch's
// drafting, flushing, publishing and reporting.
//
//   ULVAR_FAIL_ALLOCATION=K    the K-th allocation from then on fails (from 1)
//   ULVAR_FAIL_ALLOCATIONS=N   and the N - 1 after it too (1 unless given)
//   ULVAR_FAIL_ALLOCATION_LOG  a file created when a failure is made, so that
//                              the sweep knows when K is past the run's end
//
// malloc, calloc, realloc and the aligned allocations are counted (operator
// new comes through malloc); a failure returns null with ENOMEM, as glibc
// does.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdlib>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

std::atomic<bool> armed{false};
std::atomic<long> counted{0};

long Setting(const char* name, long otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::atol(value) : otherwise;
}

// Whether this allocation is to fail.
bool Fails() {
  if (!armed.load(std::memory_order_relaxed)) return false;
  static const long first = Setting("ULVAR_FAIL_ALLOCATION", 0);
  static const long count = Setting("ULVAR_FAIL_ALLOCATIONS", 1);
  if (first <= 0) return false;
  const long number = ++counted;
  if (number < first || number >= first + count) return false;
  if (number == first) {
    if (const char* log = std::getenv("ULVAR_FAIL_ALLOCATION_LOG")) {
      const long fd = ::syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0) ::syscall(SYS_close, fd);
    }
  }
  errno = ENOMEM;
  return true;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return Fails() ? nullptr : __libc_malloc(size); }

void* calloc(std::size_t count, std::size_t size) { return Fails() ? nullptr : __libc_calloc(count, size); }

void* realloc(void* block, std::size_t size) {
  if (block != nullptr && size == 0) return __libc_realloc(block, size);  // a free
  return Fails() ? nullptr : __libc_realloc(block, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return Fails() ? nullptr : __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
  return Fails() ? nullptr : __libc_memalign(alignment, size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  if (Fails()) return ENOMEM;
  void* made = __libc_memalign(alignment, size);
  if (made == nullptr) return ENOMEM;
  *block = made;
  return 0;
}

// The engine makes every new file through openat(): with O_TMPFILE where the
// disk has nameless files, else with O_CREAT.
int openat(int folder, const char* path, int flags, ...) {
  unsigned mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    std::va_list rest;
    va_start(rest, flags);
    mode = va_arg(rest, unsigned);
    va_end(rest);
    armed.store(true, std::memory_order_relaxed);
  }
  const long fd = ::syscall(SYS_openat, folder, path, flags, mode);
  return static_cast<int>(fd);
}

}  // extern "C"
