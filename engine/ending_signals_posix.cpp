// Why a draft is never left behind after SIGINT, SIGTERM, SIGHUP or SIGQUIT:
// every file of the program's own that does not yet hold the whole text
// under its name is listed here from the moment it is made, and the handler
// of those signals removes every listed file before the signal takes its
// course. The handler can neither allocate nor lock, so the files are listed
// in a fixed table, each as its folder's descriptor and its name in that
// folder, which stay valid however long the path is. A process-wide signal
// is taken by any thread that does not block it, a library's or a window
// toolkit's as well: the gate makes the handler, wherever it runs, wait for
// the threads that are making or naming a file, and keeps them from making
// another once it has walked the table.
#include "engine/ending_signals_posix.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include "engine/host_files.h"

namespace engine {
namespace host_files_internal {
namespace {

// A batch of ulvar-convert keeps up to 256 files alive at once (cli::
// BatchLimits), each with a probe of its disk's ways at most; any beyond the
// table's room are still removed on every other way out.
constexpr int ListedRoom = 512;

struct Listed {
  std::atomic<bool> taken{false};
  std::atomic<int> folder{-1};  // -1: nothing to remove
  char name[NAME_MAX + 1];
};
Listed listed[ListedRoom];

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t EndingSignalSet() {
  sigset_t set;
  ::sigemptyset(&set);
  for (const int signal : EndingSignals) ::sigaddset(&set, signal);
  return set;
}

// The handler, wherever it runs, closes the gate and waits for the threads
// inside to leave before it walks the table. It then never passes over a
// file made but not yet listed, nor reads a name being written, and nothing
// is made after its walk.
std::atomic<int> insideGate{0};
std::atomic<bool> gateClosed{false};

// Long enough for any call made inside the gate on a slow disk; a thread
// stuck longer in a hung one cannot keep the program from ending.
constexpr int GateWaitMilliseconds = 5000;

void RemoveListedAndEnd(int signal) {
  RemoveListedFiles();
  // The default action, which this handler stood in for, ends the process as
  // soon as the handler returns: the signal stays blocked until then.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

TableGate::TableGate() {
  if (depth_++ > 0) return;
  const sigset_t ending = EndingSignalSet();
  ::pthread_sigmask(SIG_BLOCK, &ending, &previous_);
  insideGate.fetch_add(1);
  if (!gateClosed.load()) return;
  insideGate.fetch_sub(1);
  for (;;) ::pause();  // the handler's thread ends the process
}

TableGate::~TableGate() {
  if (--depth_ > 0) return;
  insideGate.fetch_sub(1);
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

thread_local int TableGate::depth_ = 0;

// A signal the program ignores keeps the run going; a program with its own
// handler ends its runs its own way.
void CatchEndingSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction removal {};
    removal.sa_handler = RemoveListedAndEnd;
    removal.sa_mask = EndingSignalSet();
    for (const int signal : EndingSignals) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) != 0) continue;
      if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL) ::sigaction(signal, &removal, nullptr);
    }
  });
}

int List(int folder, const std::string& name) {
  CatchEndingSignals();
  if (name.size() > NAME_MAX) return -1;
  const TableGate gate;
  for (int slot = 0; slot < ListedRoom; ++slot) {
    if (listed[slot].taken.exchange(true, std::memory_order_acquire)) continue;
    std::memcpy(listed[slot].name, name.c_str(), name.size() + 1);
    listed[slot].folder.store(folder, std::memory_order_release);
    return slot;
  }
  return -1;
}

void Unlist(int slot) {
  if (slot < 0) return;
  const TableGate gate;
  listed[slot].folder.store(-1, std::memory_order_release);
  listed[slot].taken.store(false, std::memory_order_release);
}

}  // namespace host_files_internal

// The signal handler's walk, and the last resort's: never entered while
// its thread is inside the gate, for neither allocates nor is called from
// there.
void RemoveListedFiles() noexcept {
  namespace internal = host_files_internal;
  internal::gateClosed.store(true);
  const timespec millisecond{0, 1000000};
  for (int waited = 0; internal::insideGate.load() > 0 && waited < internal::GateWaitMilliseconds; ++waited)
    ::nanosleep(&millisecond, nullptr);
  for (internal::Listed& entry : internal::listed) {
    const int folder = entry.folder.load(std::memory_order_acquire);
    if (folder >= 0) ::unlinkat(folder, entry.name, 0);
  }
}

}  // namespace engine
