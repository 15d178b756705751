// WriteNewFile, the same on every host: the steps of a NewFile in order.
#include "engine/host_files.h"

namespace engine {

void WriteNewFile(const std::string& path, std::string_view bytes) {
  NewFile file = NewFile::Create(path);
  file.Write(bytes);
  file.Flush();
  file.Publish();
  FlushFolderOf(path);
}

}  // namespace engine
