#include "cli/batch.h"

#include <algorithm>
#include <new>
#include <span>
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
  const bool labelled = total > 1;
  engine::TextBuffer buffer;
  bool allDone = true;
  FileGroup group(std::max<std::size_t>(1, std::min(limits.files, total)));
  // Untold, for the last resort: the files from the group's first on.
  const auto untoldFrom = [&](std::size_t first) { SetUntoldFiles(std::span(files).subspan(first), labelled); };
  const auto commit = [&](std::size_t next) {
    allDone = group.Commit() && allDone;
    untoldFrom(next);
  };
  untoldFrom(0);
  for (std::size_t i = 0; i < total; ++i) {
    const std::string& file = files[i];
    // Out of memory anywhere in a file's turn, its name and its messages
    // included, fails that file alone.
    std::string enginePath;
    ConsoleView* view = nullptr;
    try {
      RefillMemoryReserve();
      status.Show(i, total, file);
      enginePath = engine::DecodeUtf8Text(file);
      view = &group.Add(ConsoleView(out, err, labelled ? file : std::string(), [&status] { status.Clear(); }));
    } catch (const std::bad_alloc&) {
      // Not even its entry fitted: the group so far goes first, then this.
      commit(i);
      status.Clear();
      PrintOutOfMemory(err, labelled ? file : std::string());
      untoldFrom(i + 1);
      allDone = false;
      continue;
    }
    try {
      // A name the engine cannot spell would reach another file, or none.
      if (engine::TargetToUtf8(enginePath) != file) {
        view->ShowError(std::string(engine::UnspellableNameText));
      } else if (std::optional<engine::DraftedOutput> draft = convert(enginePath, buffer, *view)) {
        group.AddDraft(std::move(*draft));
      }
    } catch (const engine::Exception& failure) {
      ShowFailureOrOutOfMemory(*view, failure);
    } catch (const std::bad_alloc&) {
      view->ShowOutOfMemory();
    }
    if (group.Drafts() >= limits.files || group.Bytes() >= limits.bytes || group.Full()) commit(i + 1);
  }
  commit(total);
  status.Clear();
  return allDone;
}

}  // namespace cli
