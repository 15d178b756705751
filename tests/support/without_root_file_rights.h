// File: tests/support/without_root_file_rights.h
//
// Without the rights by which root reads any file, for the life of an
// object, so that a file or folder without read permission is one for root
// too and the tests of refusals run under CI's root as under a user.
//
// Linux keeps these rights per thread: only the thread that makes the
// object, and the threads it starts meanwhile, go without them. Nothing to
// do for any other user.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testing_support {

class WithoutRootFileRights {
 public:
  WithoutRootFileRights() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  WithoutRootFileRights(const WithoutRootFileRights&) = delete;
  WithoutRootFileRights& operator=(const WithoutRootFileRights&) = delete;
  ~WithoutRootFileRights() {
    if (lowered_) ::syscall(SYS_capset, &header_, saved_);
  }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool lowered_ = false;
};

}  // namespace testing_support
