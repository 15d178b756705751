#include "front/form_texts.h"

#include <cstdint>

namespace front {

int GaugePercent(int minValue, int maxValue, int progress) {
  if (maxValue <= minValue) return 0;
  // In 64 bits, so that a range near the limits of int cannot overflow.
  const std::int64_t done = static_cast<std::int64_t>(progress) - minValue;
  const std::int64_t range = static_cast<std::int64_t>(maxValue) - minValue;
  return static_cast<int>(done * 100 / range);
}

std::string GaugeText(int percent) { return std::to_string(percent) + "%"; }

std::string WithFinalPeriod(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

}  // namespace front
