// What each folder's disk refuses of the steps by which a new file is
// written and named, remembered for the rest of the process, so that a batch
// meets a refusal once, not once per file. Only an error that says the disk
// does not offer the step counts.
#include "engine/disk_ways_windows.h"

#include <map>
#include <mutex>

#include "engine/host_files_windows.h"

namespace engine::host_files_internal {
namespace {

std::mutex refusalsLock;
std::map<std::wstring, Refusals> refusals;

}  // namespace

Refusals RefusalsOf(const std::wstring& folder) {
  const std::lock_guard<std::mutex> lock(refusalsLock);
  const auto found = refusals.find(folder);
  return found == refusals.end() ? Refusals{} : found->second;
}

// Remembers a refusal when the error says that the disk does not offer the
// step at all, rather than that this one file failed. A rename denied says
// no such thing: another program (a virus scanner, an indexer) may hold the
// file for a moment, and the next file is renamed again.
void RememberRefusal(const std::wstring& folder, bool Refusals::*step, DWORD error) {
  if (error != ERROR_ACCESS_DENIED && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_PARAMETER &&
      error != ERROR_INVALID_FUNCTION && error != ERROR_CALL_NOT_IMPLEMENTED)
    return;
  const bool renaming = step == &Refusals::renameByHandle || step == &Refusals::move;
  if (renaming && error == ERROR_ACCESS_DENIED) return;
  const std::lock_guard<std::mutex> lock(refusalsLock);
  refusals[folder].*step = true;
}

void ForgetRefusalsForTests() {
  const std::lock_guard<std::mutex> lock(refusalsLock);
  refusals.clear();
}

}  // namespace engine::host_files_internal
