// Numbers for the randomized tests: the same sequence on every run and every
// platform, so that a failing round can be found again from its number.
#pragma once

#include <cstdint>

namespace testing_support {

class SeededNumbers {
 public:
  explicit SeededNumbers(std::uint32_t seed) : state_(seed) {}

  // The next number below `bound` (a small linear congruential generator).
  std::uint32_t Next(std::uint32_t bound) {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) % bound;
  }

 private:
  std::uint32_t state_;
};

}  // namespace testing_support
