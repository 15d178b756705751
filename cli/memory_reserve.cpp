#include "cli/memory_reserve.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace cli {
namespace {

// About what the C++ runtime keeps for exceptions when it can.
constexpr std::size_t ReserveSize = 64 * 1024;
void* reserve = nullptr;
void (*reserveLastResort)() = nullptr;

void SpendReserve() {
  if (reserve == nullptr) {
    reserveLastResort();
    std::abort();  // a last resort that returned
  }
  std::free(reserve);
  reserve = nullptr;
  throw std::bad_alloc();
}

}  // namespace

bool InstallMemoryReserve(void (*lastResort)()) {
  reserve = std::malloc(ReserveSize);
  if (reserve == nullptr) return false;
  reserveLastResort = lastResort;
  std::set_new_handler(SpendReserve);
  return true;
}

void RefillMemoryReserve() {
  if (reserveLastResort != nullptr && reserve == nullptr) reserve = std::malloc(ReserveSize);
}

}  // namespace cli
