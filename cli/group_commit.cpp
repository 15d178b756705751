#include "cli/group_commit.h"

#include <new>
#include <string>

#include "engine/errors.h"
#include "engine/host_files.h"

namespace cli {

bool CommitGroup(std::vector<BatchFile>& group) {
  std::vector<engine::DraftedOutput*> drafts;
  for (BatchFile& file : group) {
    if (file.draft) drafts.push_back(&*file.draft);
  }
  engine::FlushDrafts(drafts);
  // Room made first: a file once named must not fail for want of it.
  std::vector<BatchFile*> published;
  std::vector<std::string> names;
  published.reserve(drafts.size());
  names.reserve(drafts.size());
  for (BatchFile& file : group) {
    if (!file.draft) continue;
    try {
      if (file.draft->Publish(file.view)) {
        published.push_back(&file);
        names.push_back(file.draft->OutputPath());
      }
    } catch (const engine::Exception& failure) {
      file.view.ShowFailure(failure.Message());
    } catch (const std::bad_alloc&) {
      file.view.ShowOutOfMemory();
    }
  }
  engine::FlushFoldersOf(names);
  for (BatchFile* file : published) {
    try {
      file->view.ShowInfo(file->draft->SuccessText());
    } catch (const std::bad_alloc&) {
      file->view.ShowOutOfMemory();
    }
  }
  bool allDone = true;
  for (BatchFile& file : group) {
    file.view.Release();
    allDone = allDone && file.view.Converted();
  }
  group.clear();
  return allDone;
}

}  // namespace cli
