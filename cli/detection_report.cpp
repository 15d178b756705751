#include "cli/detection_report.h"

#include <algorithm>
#include <new>
#include <ostream>
#include <string_view>

#include "cli/console_view.h"
#include "cli/memory_reserve.h"
#include "engine/code_pages.h"
#include "engine/conversion_run.h"
#include "engine/decoders.h"
#include "engine/encoding_detection.h"
#include "engine/errors.h"

namespace cli {
namespace {

bool IsEncodingName(std::string_view result) {
  return std::find(engine::EncodingNames.begin(), engine::EncodingNames.end(), result) != engine::EncodingNames.end();
}

}  // namespace

bool ReportDetections(const std::vector<std::string>& files, std::ostream& out, std::ostream& err,
                      StatusLine& status) {
  const std::size_t total = files.size();
  bool allDone = true;
  for (std::size_t i = 0; i < total; ++i) {
    const std::string& file = files[i];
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
        const std::string result = engine::DetectEncoding(enginePath);
        status.Clear();
        out << file << '\t' << engine::TargetToUtf8(result) << '\n' << std::flush;
        allDone = allDone && IsEncodingName(result);
      } catch (const engine::Exception& failure) {
        view.ShowFailure(failure.Message());
        allDone = false;
      }
    } catch (const std::bad_alloc&) {
      status.Clear();
      PrintOutOfMemory(err, total > 1 ? file : std::string());
      allDone = false;
    }
  }
  status.Clear();
  return allDone;
}

}  // namespace cli
