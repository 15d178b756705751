/*
 * Previews each file of the batch without writing anything. It prints the file's name, a tab and a
 * verdict on `out`, and any other message on `err`. Outcomes decided while the batch was gathered
 * are printed from that outcome. A name that does not survive a round trip through Windows-1251 is
 * refused. Engine failures and std::bad_alloc each end only that file's turn.
 */
#include "cli/detection_report.h"

#include <new>
#include <ostream>
#include <span>

#include "batch/memory_reserve.h"
#include "cli/console_view.h"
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

bool ReportDetections(const batch::BatchFiles& batch, std::ostream& out, std::ostream& err, StatusLine& status) {
  const std::vector<std::string>& files = batch.files;
  const std::size_t total = files.size();
  const bool labelled = batch::NamesEachFile(batch);
  engine::TextBuffer buffer;
  // An empty batch starts at false, so having no file at all gives false.
  bool allDone = total > 0;
  for (std::size_t i = 0; i < total; ++i) {
    const std::string& file = files[i];
    // Registers the unprinted tail from this file on, so the out-of-memory last resort can tell
    // each of them. After the loop an empty tail clears the registration.
    batch::SetUntoldFiles(std::span(files).subspan(i), labelled);
    try {
      // Takes the reserve back if the previous file spent it, so that a failure in this file can
      // still be reported.
      batch::RefillMemoryReserve();
      status.Show(i, total, file);
      const std::string label = labelled ? file : std::string();
      if (i < batch.decided.size() && batch.decided[i]) {
        const batch::FileOutcome& decided = *batch.decided[i];
        status.Clear();
        // An earlier run's output gets a normal verdict line on `out` and leaves allDone alone;
        // every other decided outcome clears it.
        if (decided.kind == batch::OutcomeKind::EarlierOutput) {
          out << file << '\t' << engine::TargetToUtf8(decided.firstLine) << '\n' << std::flush;
        } else {
          std::string text = decided.firstLine;
          if (!decided.secondLine.empty()) text += engine::MessageLineBreak + decided.secondLine;
          err << LabelledLines(label, text) << std::flush;
          allDone = false;
        }
        continue;
      }
      const std::string enginePath = engine::DecodeUtf8Text(file);
      // Any difference after decoding and re-encoding means the name holds a character
      // Windows-1251 cannot spell.
      if (engine::TargetToUtf8(enginePath) != file) {
        const std::string lines = LabelledLines(label, engine::UnspellableNameText);
        status.Clear();
        err << lines << std::flush;
        allDone = false;
        continue;
      }
      try {
        const engine::ConversionPreview preview = engine::PreviewConversion(enginePath, buffer);
        status.Clear();
        out << file << '\t' << engine::TargetToUtf8(ResultOf(preview)) << '\n' << std::flush;
        // The result keeps its one line; why the file cannot be opened comes
        // as the conversion's second line does.
        if (!preview.cause.empty()) err << LabelledLines(label, preview.cause) << std::flush;
        // Only a refusal counts against the result; a preview without one keeps allDone as it was.
        allDone = allDone && preview.refusal.empty();
      } catch (const engine::Exception& failure) {
        const std::string lines = LabelledLines(label, engine::FailureNoticeText(failure));
        status.Clear();
        err << lines << std::flush;
        allDone = false;
      }
    } catch (const std::bad_alloc&) {
      status.Clear();
      PrintOutOfMemory(err, labelled ? file : std::string());
      allDone = false;
    }
  }
  batch::SetUntoldFiles(std::span(files).subspan(total), labelled);
  status.Clear();
  return allDone;
}

}  // namespace cli
