/*
 * Builds a batch's list of paths from the given arguments. Folders are expanded through
 * FolderFiles, and a folder that cannot be read gets its outcome decided at the same index.
 * MarkEarlierOutputs then marks each file whose host name is another file's output name. Append
 * grows `files` and `decided` together, so they stay the same length. NamesEachFile and FileCount
 * only read the result.
 */
#include "batch/batch_files.h"

#include <unordered_map>

#include "batch/folder_files.h"
#include "engine/code_pages.h"
#include "engine/conversion_run.h"
#include "engine/decoders.h"
#include "engine/failure_causes.h"
#include "engine/host_files.h"

namespace batch {
namespace {

// Windows takes names in any case for the same; other hosts tell them apart.
#ifdef _WIN32
constexpr bool NamesIgnoreCase = true;
#else
constexpr bool NamesIgnoreCase = false;
#endif

// A Windows-1251 name in small letters, Latin and Russian (Ё included), for
// comparing names as Windows does.
std::string Folded(std::string name) {
  // On other hosts names are compared byte for byte, so the name is returned as it is.
  if (!NamesIgnoreCase) return name;
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Adding 0x20 maps each capital to its small letter. For example 'Q' (0x51) becomes 'q'
    // (0x71), and Windows-1251 0xC0 becomes 0xE0.
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDF)) {
      c = static_cast<char>(byte + 0x20);
    } else if (byte == 0xA8) {  // Ё
      c = static_cast<char>(0xB8);
    }
  }
  return name;
}

// Pushing both vectors together keeps `files` and `decided` aligned index by index.
void Append(BatchFiles& batch, std::string path, std::optional<FileOutcome> decided) {
  batch.files.push_back(std::move(path));
  batch.decided.push_back(std::move(decided));
}

}  // namespace

// A single named file gives false. One file found inside a folder gives true.
bool NamesEachFile(const BatchFiles& batch) { return batch.files.size() > 1 || batch.fromFolder; }

std::size_t FileCount(const BatchFiles& batch) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < batch.files.size(); ++i) {
    // The bounds check allows for a `decided` shorter than `files`. For example, three entries
    // with one unreadable folder count as 2.
    const bool unreadableFolder = i < batch.decided.size() && batch.decided[i] &&
                                  batch.decided[i]->kind == OutcomeKind::FolderUnreadable;
    count += unreadableFolder ? 0 : 1;
  }
  return count;
}

BatchFiles GatherBatchFiles(const std::vector<std::string>& arguments) {
  BatchFiles batch;
  for (const std::string& argument : arguments) {
    // A missing path is taken as a file here too. It is left undecided, and the run reports on it.
    if (!IsFolder(argument)) {
      Append(batch, argument, std::nullopt);
      continue;
    }
    // This is set even when the folder gives no entries, so NamesEachFile is true for an empty
    // folder.
    batch.fromFolder = true;
    for (FolderEntry& entry : FolderFiles(argument)) {
      if (entry.IsFile()) {
        Append(batch, std::move(entry.path), std::nullopt);
      } else {
        // The path is copied before it is moved into Append. This is needed because the order in
        // which the call's arguments are evaluated is unspecified.
        std::string cause = engine::CauseText(entry.unreadable);
        std::string folder = entry.path;
        Append(batch, std::move(entry.path), FolderUnreadableOutcome(std::move(cause), std::move(folder)));
      }
    }
  }
  // Marking runs after every argument is gathered, so an output listed before its source is still
  // found.
  MarkEarlierOutputs(batch);
  return batch;
}

void MarkEarlierOutputs(BatchFiles& batch) {
  // New slots are empty, which makes `decided[i]` valid for every file.
  batch.decided.resize(batch.files.size());
  // The name each file's output would have, to the file.
  std::vector<std::string> names(batch.files.size());
  std::unordered_map<std::string, std::size_t> sourceOfOutput;
  for (std::size_t i = 0; i < batch.files.size(); ++i) {
    // A decided file keeps an empty name, so it neither matches nor is matched.
    if (batch.decided[i]) continue;
    const std::string enginePath = engine::DecodeUtf8Text(batch.files[i]);
    // When the round trip back to UTF-8 differs, Windows-1251 cannot spell the name, and the file
    // is left out.
    if (engine::TargetToUtf8(enginePath) != batch.files[i]) continue;
    const std::string hostName = engine::HostNameOf(enginePath);
    names[i] = Folded(hostName);
    // emplace keeps the first source for an output name, and later duplicates are ignored.
    sourceOfOutput.emplace(Folded(engine::OutputPathFor(hostName)), i);
  }
  for (std::size_t i = 0; i < batch.files.size(); ++i) {
    if (names[i].empty()) continue;
    const auto source = sourceOfOutput.find(names[i]);
    // A file whose own name equals its own output name is not marked against itself.
    if (source == sourceOfOutput.end() || source->second == i) continue;
    batch.decided[i] = EarlierOutputOutcome(batch.files[source->second], batch.files[i]);
  }
}

}  // namespace batch
