/*
 * Routes the engine's file-system calls, which the linker's --wrap sends here, through test hooks
 * held in file-level slots: one OpenHook, one CallHook per HostCall and one CallRefusal per
 * RefusableCall. A hook's constructor takes its slot and throws if the slot is already held, and
 * its destructor empties it, so only one hook of each kind can be alive at once. Each __wrap_
 * function picks the hook kinds that apply to its call and goes through HookAccess. Notice counts
 * opens of one path, Around counts calls and runs the due actions, and Refusing fails the call
 * with the armed error.
 */
#include "tests/support/open_hook.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <ctime>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

extern "C" {
// Under --wrap these names resolve to the libc functions themselves, so the wrappers call them to
// do the real work.
int __real_open(const char* path, int flags, ...);
ssize_t __real_pread(int fd, void* buffer, size_t count, off_t offset);
int __real_fsync(int fd);
int __real_link(const char* from, const char* to);
int __real_linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags);
int __real_openat(int folder, const char* path, int flags, ...);
int __real_renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags);
int __real_access(const char* path, int mode);
int __real_nanosleep(const struct timespec* duration, struct timespec* left);
}

namespace testing_support {

namespace {
OpenHook* armedOpen = nullptr;
std::array<CallHook*, 4> armedCalls{};
// Both arrays are indexed by enum value, four HostCall and six RefusableCall slots; a null slot
// lets that kind of call run untouched.
std::array<CallRefusal*, 6> armedRefusals{};
}  // namespace

struct HookAccess {
  static void Notice(const char* path) {
    // Paths are compared by their text as the engine passed it, so another spelling of the same
    // file is not counted; the action fires once, on the open whose count equals nth_.
    if (armedOpen == nullptr || armedOpen->hostPath_ != path) return;
    if (++armedOpen->opens_ == armedOpen->nth_) armedOpen->action_();
  }

  // Counts the call, runs what is due before it, makes it, and runs what is
  // due after it.
  template <typename Call>
  static auto Around(HostCall kind, Call call) {
    CallHook* hook = armedCalls[static_cast<std::size_t>(kind)];
    // Every call of the kind is counted, but only the call that brings the count to nth_ runs the
    // actions.
    const bool due = hook != nullptr && ++hook->calls_ == hook->nth_;
    if (due && hook->before_) hook->before_();
    const auto result = call();
    // errno is saved before the after action and restored at the end, so the caller sees the real
    // call's errno and not whatever the action left.
    const int savedErrno = errno;
    // Only successful reads add bytes; a pread returning 0 or -1 leaves the total unchanged.
    if (hook != nullptr && kind == HostCall::Read && result > 0) hook->bytesRead_ += result;
    if (due && hook->after_) hook->after_();
    errno = savedErrno;
    return result;
  }

  // Makes the call, or fails it as the armed refusal of its kind says.
  template <typename Call>
  static int Refusing(RefusableCall kind, Call call) {
    CallRefusal* refusal = armedRefusals[static_cast<std::size_t>(kind)];
    if (refusal == nullptr) return call();
    ++refusal->calls_;
    // With afterTheCall the real call takes effect on disk, but its result is dropped and the
    // caller still gets -1 with the armed errno.
    if (refusal->afterTheCall_) call();
    errno = refusal->error_;
    return -1;
  }
};

OpenHook::OpenHook(std::string hostPath, int nth, std::function<void()> action)
    : hostPath_(std::move(hostPath)), nth_(nth), action_(std::move(action)) {
  // The throw comes before the slot is taken, and the half-built hook's destructor never runs, so
  // the hook already armed stays armed.
  if (armedOpen != nullptr) throw std::logic_error("one OpenHook at a time");
  armedOpen = this;
}

OpenHook::~OpenHook() { armedOpen = nullptr; }

CallHook::CallHook(HostCall call, int nth, std::function<void()> before, std::function<void()> after)
    : call_(call), nth_(nth), before_(std::move(before)), after_(std::move(after)) {
  CallHook*& slot = armedCalls[static_cast<std::size_t>(call)];
  if (slot != nullptr) throw std::logic_error("one CallHook of a kind at a time");
  slot = this;
}

CallHook::~CallHook() { armedCalls[static_cast<std::size_t>(call_)] = nullptr; }

CallRefusal::CallRefusal(RefusableCall call, int error, bool afterTheCall)
    : call_(call), error_(error), afterTheCall_(afterTheCall) {
  CallRefusal*& slot = armedRefusals[static_cast<std::size_t>(call)];
  if (slot != nullptr) throw std::logic_error("one CallRefusal of a kind at a time");
  slot = this;
}

CallRefusal::~CallRefusal() { armedRefusals[static_cast<std::size_t>(call_)] = nullptr; }


}  // namespace testing_support

using testing_support::HostCall;
using testing_support::HookAccess;
using testing_support::RefusableCall;

extern "C" int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  // O_TMPFILE includes the O_DIRECTORY bit, so the whole mask is compared; the variadic mode
  // exists only with O_CREAT or O_TMPFILE.
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, mode_t);
    va_end(arguments);
  }
  HookAccess::Notice(path);
  if ((flags & O_TMPFILE) != O_TMPFILE) return __real_open(path, flags, mode);
  return HookAccess::Refusing(RefusableCall::NamelessOpen, [&] { return __real_open(path, flags, mode); });
}

extern "C" int __wrap_openat(int folder, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, mode_t);
    va_end(arguments);
  }
  // An openat with O_CREAT is counted as a Create and returns here, without being checked against
  // refusals; open() with O_CREAT is never counted.
  if ((flags & O_CREAT) != 0)
    return HookAccess::Around(HostCall::Create, [&] { return __real_openat(folder, path, flags, mode); });
  if ((flags & O_TMPFILE) != O_TMPFILE) return __real_openat(folder, path, flags, mode);
  return HookAccess::Refusing(RefusableCall::NamelessOpen, [&] { return __real_openat(folder, path, flags, mode); });
}

extern "C" ssize_t __wrap_pread(int fd, void* buffer, size_t count, off_t offset) {
  return HookAccess::Around(HostCall::Read, [&] { return __real_pread(fd, buffer, count, offset); });
}

extern "C" int __wrap_fsync(int fd) {
  return HookAccess::Around(HostCall::Flush, [&] { return __real_fsync(fd); });
}

// A link or rename to a draft's hidden name tries what the disk allows, or
// moves the draft; it does not publish.
bool NamesADraft(std::string_view to) {
  // Only the last component is tested: "out/.ulvar-1" yields ".ulvar-1", a draft, while
  // "out/.ulvar-1/x" yields "x", which is not.
  const std::size_t slash = to.rfind('/');
  return to.substr(slash == std::string_view::npos ? 0 : slash + 1).starts_with(".ulvar-");
}

extern "C" int __wrap_link(const char* from, const char* to) {
  return HookAccess::Around(HostCall::Publish, [&] {
    return HookAccess::Refusing(RefusableCall::Link, [&] { return __real_link(from, to); });
  });
}

extern "C" int __wrap_linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  const std::string_view source = from;
  // AT_EMPTY_PATH is checked first, so a descriptor link is never classed as a /proc link.
  const RefusableCall kind = (flags & AT_EMPTY_PATH) != 0     ? RefusableCall::LinkByDescriptor
                             : source.starts_with("/proc/") ? RefusableCall::LinkThroughProc
                                                            : RefusableCall::Link;
  const auto call = [&] {
    return HookAccess::Refusing(kind, [&] { return __real_linkat(fromFolder, from, toFolder, to, flags); });
  };
  // Links to a draft's name can still be refused but are not counted as Publish, so nth counts
  // only namings of outputs.
  return NamesADraft(to) ? call() : HookAccess::Around(HostCall::Publish, call);
}

extern "C" int __wrap_renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  const auto call = [&] {
    return HookAccess::Refusing(RefusableCall::RenameNoReplace,
                                [&] { return __real_renameat2(fromFolder, from, toFolder, to, flags); });
  };
  return NamesADraft(to) ? call() : HookAccess::Around(HostCall::Publish, call);
}

extern "C" int __wrap_access(const char* path, int mode) {
  // Only checks under /proc can be refused; any other access() goes straight through.
  if (!std::string_view(path).starts_with("/proc/")) return __real_access(path, mode);
  return HookAccess::Refusing(RefusableCall::ProcCheck, [&] { return __real_access(path, mode); });
}

namespace {
std::atomic<bool> waitsAtTheGate{false};
}  // namespace

extern "C" int __wrap_nanosleep(const struct timespec* duration, struct timespec* left) {
  // The flag is set before sleeping and never cleared, so once true it stays true for the
  // process's life.
  waitsAtTheGate.store(true);
  return __real_nanosleep(duration, left);
}

bool testing_support::SomeoneWaitsAtTheGate() { return waitsAtTheGate.load(); }
