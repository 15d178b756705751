#include "front/pasted_path.h"

#include <cstdlib>

#include "engine/conversion_run.h"

namespace front {

PathHost ThisHost() {
  // $HOME, as a shell makes "~/" of it; its bytes are the system's UTF-8.
  const char* home = std::getenv("HOME");
  std::optional<std::string> spelled = home != nullptr ? Utf8ToTarget(home) : std::nullopt;
  return {PathStyle::Posix, spelled.value_or(std::string()), engine::FileIsPresent};
}

}  // namespace front
