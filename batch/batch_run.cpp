#include "batch/batch_run.h"

#include <algorithm>
#include <new>
#include <span>
#include <utility>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "batch/group_commit.h"
#include "batch/memory_reserve.h"
#include "engine/code_pages.h"
#include "engine/decoders.h"
#include "engine/errors.h"
#include "engine/host_files.h"

namespace batch {
namespace {

// Lends the batch's counts to the last resort, which ends the batch with
// them, for as long as the batch runs.
class SummaryScope {
 public:
  explicit SummaryScope(BatchSummary* summary) { SetUntoldSummary(summary); }
  SummaryScope(const SummaryScope&) = delete;
  SummaryScope& operator=(const SummaryScope&) = delete;
  ~SummaryScope() { SetUntoldSummary(nullptr); }
};

}  // namespace

BatchLimits ProcessBatchLimits() {
  BatchLimits limits;
#ifndef _WIN32
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
    limits.files = std::max<std::size_t>(1, std::min<std::size_t>(limits.files, files.rlim_cur / 4));
#endif
  return limits;
}

BatchSummary ConvertBatch(const BatchFiles& batch, BatchReport& report, const ConvertRoutine& convert,
                          const BatchLimits& limits) {
  const std::vector<std::string>& files = batch.files;
  const std::size_t total = files.size();
  const bool labelled = NamesEachFile(batch);
  // Untold, for the last resort: the files from the group's first on.
  const auto untoldFrom = [&](std::size_t first) { SetUntoldFiles(std::span(files).subspan(first), labelled); };
  untoldFrom(0);
  BatchSummary summary;
  const SummaryScope summaryScope(labelled ? &summary : nullptr);
  engine::TextBuffer buffer;
  FileGroup group(std::max<std::size_t>(1, std::min(limits.files, total)));
  const auto commit = [&](std::size_t next) {
    group.Commit();
    untoldFrom(next);
  };
  // Tells a file an outcome of its own at once, or that memory ran out.
  const auto tellAlone = [&](const std::string& file, const auto& outcomeOf) {
    try {
      FileRecord record(report, summary, file, {});
      record.Take(outcomeOf());
      record.Tell();
    } catch (const std::bad_alloc&) {
      summary.CountOutOfMemory();
      report.TellOutOfMemory(file);
    }
  };
  for (std::size_t i = 0; i < total; ++i) {
    const std::string& file = files[i];
    if (report.StopRequested()) {
      commit(i);
      for (std::size_t rest = i; rest < total; ++rest) {
        tellAlone(files[rest], [&] { return NotReachedOutcome(files[rest]); });
        untoldFrom(rest + 1);
      }
      break;
    }
    // Out of memory anywhere in a file's turn, its name and its outcome
    // included, fails that file alone.
    std::string enginePath;
    FileRecord* record = nullptr;
    try {
      RefillMemoryReserve();
      report.FileBegins(i, total, file);
      enginePath = engine::DecodeUtf8Text(file);
      record = &group.Add(FileRecord(report, summary, file, engine::OutputPathFor(engine::HostNameOf(enginePath))));
    } catch (const std::bad_alloc&) {
      // Not even its entry fitted: the group so far goes first, then this.
      commit(i);
      summary.CountOutOfMemory();
      report.TellOutOfMemory(file);
      untoldFrom(i + 1);
      continue;
    }
    try {
      if (i < batch.decided.size() && batch.decided[i]) {
        record->Take(*batch.decided[i]);
      } else if (engine::TargetToUtf8(enginePath) != file) {
        // A name the engine cannot spell would reach another file, or none.
        record->ShowError(std::string(engine::UnspellableNameText));
      } else if (std::optional<engine::DraftedOutput> draft = convert(enginePath, buffer, *record)) {
        group.AddDraft(std::move(*draft));
      }
    } catch (const engine::Exception& failure) {
      record->TakeFailure(failure);
    } catch (const std::bad_alloc&) {
      record->TakeOutOfMemory();
    }
    if (group.Drafts() >= limits.files || group.Bytes() >= limits.bytes || group.Full()) commit(i + 1);
  }
  commit(total);
  return summary;
}

}  // namespace batch
