#include "tests/support/open_hook.h"

#include <cstdarg>
#include <stdexcept>
#include <utility>

#include <fcntl.h>

extern "C" int __real_open(const char* path, int flags, ...);

namespace testing_support {

namespace {
OpenHook* armed = nullptr;
}  // namespace

struct OpenHookAccess {
  static void Notice(const char* path) {
    if (armed == nullptr || armed->hostPath_ != path) return;
    if (++armed->opens_ == armed->nth_) armed->action_();
  }
};

OpenHook::OpenHook(std::string hostPath, int nth, std::function<void()> action)
    : hostPath_(std::move(hostPath)), nth_(nth), action_(std::move(action)) {
  if (armed != nullptr) throw std::logic_error("one OpenHook at a time");
  armed = this;
}

OpenHook::~OpenHook() { armed = nullptr; }

}  // namespace testing_support

extern "C" int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, mode_t);
    va_end(arguments);
  }
  testing_support::OpenHookAccess::Notice(path);
  return __real_open(path, flags, mode);
}
