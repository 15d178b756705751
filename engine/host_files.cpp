// What the file layer builds the same way on every host from its host's
// parts.
#include "engine/host_files.h"

namespace engine {

void FlushFoldersOf(std::span<const std::string> paths) {
  FolderFlush folders;
  for (const std::string& path : paths) folders.Add(path);
  folders.Flush();
}

void FlushFolderOf(const std::string& path) { FlushFoldersOf({&path, 1}); }

void WriteNewFile(const std::string& path, std::string_view bytes) {
  NewFile file = NewFile::Create(path);
  file.Write(bytes);
  file.Flush();
  file.Publish();
  FlushFolderOf(path);
}

}  // namespace engine
