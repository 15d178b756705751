// Lets a test act at the moment the engine opens a given file. A run reads its
// input three times over (the detection, the raw load, then the decoder's or
// the Windows-1251 load) and calls no view operation in between, so these are
// the only points at which a test can change the file between two reads.
//
// A program that uses it links with -Wl,--wrap=open, which sends every open()
// of the engine's code through this hook. One hook is armed at a time.
#pragma once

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
  friend struct OpenHookAccess;
  std::string hostPath_;
  int nth_;
  std::function<void()> action_;
  int opens_ = 0;
};

}  // namespace testing_support
