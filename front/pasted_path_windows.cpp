#include "front/pasted_path.h"

#include "engine/conversion_run.h"

namespace front {

// "~" is an ordinary character of a Windows name, and no shell there makes
// the home folder of it.
PathHost ThisHost() { return {PathStyle::Windows, std::string(), engine::FileIsPresent}; }

}  // namespace front
