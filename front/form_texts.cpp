#include "front/form_texts.h"

#include "engine/conversion_run.h"

namespace front {

std::string WithFinalPeriod(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

std::optional<std::string> BrowsedPath(bool confirmed, const std::string& fullPath) {
  if (!confirmed || !engine::FileIsPresent(fullPath)) return std::nullopt;
  return fullPath;
}

}  // namespace front
