// Why a batch does not wait for another program's data: the files a batch
// wrote are made durable by one commit of each file system that holds them
// only where that is a single journal commit (ext2/3/4, XFS, btrfs), the
// kernel reports its failures (Linux 5.8 on), and little besides the batch's
// own bytes waits to be written back; for such a flush writes every other
// program's data on that disk too, a copy in progress or a download. Every
// other file is flushed by itself, its writeback started with the others'
// so that the disk takes them together. The folders that got names are
// flushed once each, however many names they got.
#include "engine/host_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "engine/descriptors_posix.h"
#include "engine/host_names_posix.h"
#include "engine/new_file_posix.h"

namespace engine {
namespace {

using host_files_internal::DescriptorOf;
using host_files_internal::DeviceOf;
using host_files_internal::FolderOf;
using host_files_internal::HostPath;
using host_files_internal::ReadRetrying;

// Whether syncfs() tells of a failure to write back: only from Linux 5.8 on;
// before, it returned 0 whatever happened, and a file it was to flush could
// be lost unreported.
bool SyncfsReportsFailures() {
  static const bool reports = [] {
    utsname name{};
    if (::uname(&name) != 0) return false;
    int major = 0;
    int minor = 0;
    if (std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return false;
    return major > 5 || (major == 5 && minor >= 8);
  }();
  return reports;
}

// File systems on which syncfs() is one journal commit for everything
// written, and so costs about what one fsync() does. On others (FUSE, a
// network share) it may flush nothing at all, or everything else too.
bool CommitsAsOne(int fd) {
  struct statfs info {};
  if (::fstatfs(fd, &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 share it
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

// What waits to be written back to every disk, in bytes ("Dirty" and
// "Writeback" of /proc/meminfo); -1 when it cannot be told. Read without
// allocating, for a batch short of memory.
long long UnwrittenBytes() {
  const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[8192];
  const ssize_t length = ReadRetrying(fd, text, sizeof text - 1);
  ::close(fd);
  if (length <= 0) return -1;
  text[length] = '\0';
  long long total = 0;
  int found = 0;
  for (const char* key : {"\nDirty:", "\nWriteback:"}) {
    const char* at = std::strstr(text, key);
    if (at == nullptr) return -1;
    total += std::strtoll(at + std::strlen(key), nullptr, 10) * 1024;
    ++found;
  }
  return found == 2 ? total : -1;
}

// Whether more waits to be written back besides the batch's own `own` bytes
// than those bytes themselves, or a megabyte: then a flush of the file
// system would wait for other programs' data (a copy in progress, a
// download) longer than for the batch's own.
bool OthersWaitToBeWritten(long long own) {
  constexpr long long Little = 1 << 20;
  const long long unwritten = UnwrittenBytes();
  return unwritten < 0 || unwritten - own > std::max(own, Little);
}

}  // namespace

std::vector<bool> FlushFileSystemsOf(std::span<NewFile* const> files) {
  std::vector<bool> flushed(files.size(), false);
  long long own = 0;
  for (NewFile* file : files) {
    struct stat info {};
    if (::fstat(DescriptorOf(*file->state_), &info) == 0) own += (info.st_size + 4095) / 4096 * 4096;  // in pages
  }
  const bool wholeFileSystems = SyncfsReportsFailures() && !OthersWaitToBeWritten(own);
  std::vector<dev_t> tried;
  for (std::size_t i = 0; wholeFileSystems && i < files.size(); ++i) {
    const dev_t device = DeviceOf(*files[i]->state_);
    if (std::find(tried.begin(), tried.end(), device) != tried.end()) continue;
    tried.push_back(device);
    // Through the file made first on that disk: syncfs() reports the
    // failures since its descriptor was opened, so those of every later one.
    const int fd = DescriptorOf(*files[i]->state_);
    if (!CommitsAsOne(fd) || ::syncfs(fd) != 0) continue;
    for (std::size_t j = i; j < files.size(); ++j) flushed[j] = flushed[j] || DeviceOf(*files[j]->state_) == device;
  }
  // The others are flushed each by itself, which waits for its own bytes
  // alone; their writeback started together, they still reach the disk
  // together.
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!flushed[i]) ::sync_file_range(DescriptorOf(*files[i]->state_), 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  return flushed;
}

void FolderFlush::Add(const std::string& path) {
  std::string folder = FolderOf(HostPath(path));
  if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) folders_.push_back(std::move(folder));
}

void FolderFlush::Flush() const noexcept {
  for (const std::string& folder : folders_) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace engine
