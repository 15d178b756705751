// Lets a test act at the moments the engine reaches the host's file system:
// when it opens a given file, reads, flushes a file to disk, or gives a new
// file its name. A run calls no view operation between opening its input and
// publishing its output, so these are the only points at which a test can
// change the files under it, or kill the process, mid-run.
//
// A program that uses it links with -Wl,--wrap for open, openat, pread,
// fsync, link, linkat, renameat2, access and nanosleep (see
// tests/CMakeLists.txt), which sends those calls of the engine's code through
// these hooks. One hook of each kind is armed at a time.
#pragma once

#include <cerrno>
#include <functional>
#include <string>

namespace testing_support {

class OpenHook {
 public:
  // Runs `action` just before the `nth` open (counting from 1) of the host
  // path `hostPath`, then lets that open go ahead.
  OpenHook(std::string hostPath, int nth, std::function<void()> action);
  OpenHook(const OpenHook&) = delete;
  OpenHook& operator=(const OpenHook&) = delete;
  ~OpenHook();

  // How many times the path has been opened since the hook was armed.
  int Opens() const { return opens_; }

 private:
  friend struct HookAccess;
  std::string hostPath_;
  int nth_;
  std::function<void()> action_;
  int opens_ = 0;
};

// Where a CallHook acts.
enum class HostCall {
  Read,     // pread(), of any file
  Flush,    // fsync(), of any file or folder
  Publish,  // link(), linkat() or renameat2() to any name but a draft's: a new file gets its name
  Create,   // openat() with O_CREAT: a draft, or an output made under its own name
};

class CallHook {
 public:
  // Runs `before` just before the `nth` such call (counting from 1), and
  // `after` just after it.
  CallHook(HostCall call, int nth, std::function<void()> before, std::function<void()> after = {});
  CallHook(const CallHook&) = delete;
  CallHook& operator=(const CallHook&) = delete;
  ~CallHook();

  // How many such calls were made since the hook was armed, and for reads,
  // how many bytes they returned in all.
  int Calls() const { return calls_; }
  long long BytesRead() const { return bytesRead_; }

 private:
  friend struct HookAccess;
  HostCall call_;
  int nth_;
  std::function<void()> before_;
  std::function<void()> after_;
  int calls_ = 0;
  long long bytesRead_ = 0;
};

// The calls by which a new file gets its name, told apart so that a test can
// play a disk that refuses some of them.
enum class RefusableCall {
  NamelessOpen,      // open() or openat() with O_TMPFILE
  LinkThroughProc,   // linkat() of /proc/self/fd/N
  LinkByDescriptor,  // linkat() with AT_EMPTY_PATH
  Link,              // link() or linkat() of a file by its name
  RenameNoReplace,   // renameat2()
  ProcCheck,         // access() of a path under /proc
};

class CallRefusal {
 public:
  // While it lives, every such call fails with `error`; with `afterTheCall`
  // the call is made first and fails only in what it returns, as when its
  // reply is lost on the way from a network disk.
  CallRefusal(RefusableCall call, int error, bool afterTheCall = false);
  CallRefusal(const CallRefusal&) = delete;
  CallRefusal& operator=(const CallRefusal&) = delete;
  ~CallRefusal();

  // How many such calls were made since it was armed.
  int Calls() const { return calls_; }

 private:
  friend struct HookAccess;
  RefusableCall call_;
  int error_;
  bool afterTheCall_;
  int calls_ = 0;
};

// While one lives, opening a file with O_TMPFILE fails as it does on a file
// system without it, so that the way for such systems can be tried here.
class TmpfileRefusal {
 public:
  TmpfileRefusal() : refusal_(RefusableCall::NamelessOpen, EOPNOTSUPP) {}

 private:
  CallRefusal refusal_;
};

// True once the engine has waited for a thread to leave its signal table's
// gate: a handler of an ending signal has closed the gate and waits there,
// the only place where the engine sleeps (a test that waits does so with
// usleep, which is not counted). Async-signal-safe, as the handler that makes
// it true is.
bool SomeoneWaitsAtTheGate();

}  // namespace testing_support
