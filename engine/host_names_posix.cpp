// The host's names of the paths the user typed, on POSIX: Windows-1251 bytes
// become UTF-8, and nothing else of the path changes, so that every message
// quotes the path the user gave and every call names the file the user
// meant. The last name starts past the last '/' only: a backslash is a
// letter of a name here.
#include "engine/host_names_posix.h"

#include "engine/code_pages.h"
#include "engine/host_files.h"

namespace engine {
namespace host_files_internal {

std::string HostPath(const std::string& path) { return TargetToUtf8(path); }

std::string FolderOf(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

}  // namespace host_files_internal

std::string HostNameOf(const std::string& path) { return path; }

// npos + 1 is 0: a bare name starts the path.
std::size_t LastNameStart(const std::string& path) { return path.rfind('/') + 1; }

}  // namespace engine
