#include "cli/detection_report.h"

#include <new>
#include <ostream>
#include <span>

#include "cli/console_view.h"
#include "cli/memory_reserve.h"
#include "engine/code_pages.h"
#include "engine/conversion_run.h"
#include "engine/decoders.h"
#include "engine/text_holders.h"
#include "engine/errors.h"

namespace cli {
namespace {

// What the conversion does with the file, and before it, in brackets, the
// detection's own verdict where that says otherwise: "ASCII (Win1251)" for a
// mostly Latin text read by its Russian words.
std::string ResultOf(const engine::ConversionPreview& preview) {
  const std::string& outcome = preview.refusal.empty() ? preview.reading : preview.refusal;
  if (preview.detected.empty() || preview.detected == outcome) return outcome;
  return preview.detected + " (" + outcome + ")";
}

}  // namespace

bool ReportDetections(const std::vector<std::string>& files, std::ostream& out, std::ostream& err,
                      StatusLine& status) {
  const std::size_t total = files.size();
  engine::TextBuffer buffer;
  bool allDone = true;
  for (std::size_t i = 0; i < total; ++i) {
    const std::string& file = files[i];
    SetUntoldFiles(std::span(files).subspan(i), total > 1);
    try {
      RefillMemoryReserve();
      status.Show(i, total, file);
      const std::string enginePath = engine::DecodeUtf8Text(file);
      ConsoleView view(out, err, total > 1 ? file : std::string(), [&status] { status.Clear(); });
      if (engine::TargetToUtf8(enginePath) != file) {
        view.ShowError(std::string(engine::UnspellableNameText));
        allDone = false;
        continue;
      }
      try {
        const engine::ConversionPreview preview = engine::PreviewConversion(enginePath, buffer);
        status.Clear();
        out << file << '\t' << engine::TargetToUtf8(ResultOf(preview)) << '\n' << std::flush;
        // The result keeps its one line; why the file cannot be opened comes
        // as the conversion's second line does.
        if (!preview.cause.empty()) view.ShowError(preview.cause);
        allDone = allDone && preview.refusal.empty();
      } catch (const engine::Exception& failure) {
        view.ShowFailure(failure);
        allDone = false;
      }
    } catch (const std::bad_alloc&) {
      status.Clear();
      PrintOutOfMemory(err, total > 1 ? file : std::string());
      allDone = false;
    }
  }
  SetUntoldFiles(std::span(files).subspan(total), total > 1);
  status.Clear();
  return allDone;
}

}  // namespace cli
