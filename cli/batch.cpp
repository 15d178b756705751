#include "cli/batch.h"

#include <algorithm>
#include <new>
#include <utility>

#include "cli/console_view.h"
#include "cli/group_commit.h"
#include "cli/memory_reserve.h"
#include "engine/code_pages.h"
#include "engine/decoders.h"
#include "engine/errors.h"

namespace cli {

bool ConvertBatch(const std::vector<std::string>& files, std::ostream& out, std::ostream& err, StatusLine& status,
                  const ConvertRoutine& convert, const BatchLimits& limits) {
  const std::size_t total = files.size();
  engine::TextBuffer buffer;
  bool allDone = true;
  std::vector<BatchFile> group;
  group.reserve(std::max<std::size_t>(1, std::min(limits.files, total)));
  std::size_t groupDrafts = 0;
  std::uint64_t groupBytes = 0;
  for (std::size_t i = 0; i < total; ++i) {
    const std::string& file = files[i];
    // Out of memory anywhere in a file's turn, its name and its messages
    // included, fails that file alone.
    std::string enginePath;
    try {
      RefillMemoryReserve();
      status.Show(i, total, file);
      enginePath = engine::DecodeUtf8Text(file);
      group.push_back({ConsoleView(out, err, total > 1 ? file : std::string(), [&status] { status.Clear(); }),
                       std::nullopt});
    } catch (const std::bad_alloc&) {
      // Not even its entry fitted: the group so far goes first, then this.
      allDone = CommitGroup(group) && allDone;
      groupDrafts = 0;
      groupBytes = 0;
      status.Clear();
      PrintOutOfMemory(err, total > 1 ? file : std::string());
      allDone = false;
      continue;
    }
    BatchFile& entry = group.back();
    entry.view.Defer();
    try {
      // A name the engine cannot spell would reach another file, or none.
      if (engine::TargetToUtf8(enginePath) != file) {
        entry.view.ShowError(std::string(engine::UnspellableNameText));
      } else if (std::optional<engine::DraftedOutput> draft = convert(enginePath, buffer, entry.view)) {
        entry.draft.emplace(std::move(*draft));
      }
    } catch (const engine::Exception& failure) {
      entry.view.ShowFailure(failure.Message());
    } catch (const std::bad_alloc&) {
      entry.view.ShowOutOfMemory();
    }
    if (entry.draft) {
      ++groupDrafts;
      groupBytes += entry.draft->Size();
    }
    if (groupDrafts >= limits.files || groupBytes >= limits.bytes || group.size() == group.capacity()) {
      allDone = CommitGroup(group) && allDone;
      groupDrafts = 0;
      groupBytes = 0;
    }
  }
  allDone = CommitGroup(group) && allDone;
  status.Clear();
  return allDone;
}

}  // namespace cli
