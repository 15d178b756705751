// The ways a batch can make its new files durable, on a quiet disk and beside
// another program's unwritten data on the same disk, medians of one run.
//
// Each way makes a batch of new files in one folder the way ulvar-convert
// does (a file without a name, written, made durable, then linked under its
// name, and the folder flushed once), timed from the first file's creation to
// the folder's flush. "Beside" means that, before each timed batch, another
// process has written a fresh file of the given size to the same disk and
// ended without flushing it, as a copy in progress or a download leaves it;
// the file is removed after the batch, so that nothing of it is ever written
// back by a way that does not flush it.
//
// Usage: flush_options FOLDER [repetitions] [unwritten MB] [batches...]
//   a batch is COUNTxBYTES, for instance 20x4096; the default batches are
//   20x4096, 1000x4096 and 80x512000.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "flush_options: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// Dirty and Writeback of /proc/meminfo, in kB: what waits to be written.
long UnwrittenKb() {
  std::ifstream info("/proc/meminfo");
  long total = 0;
  for (std::string key; info >> key;) {
    long kb = 0;
    std::string unit;
    info >> kb >> unit;
    if (key == "Dirty:" || key == "Writeback:") total += kb;
  }
  return total;
}

long UnwrittenMb() { return UnwrittenKb() / 1024; }

// Another program: writes `megabytes` to a fresh file in `folder` and ends
// without flushing it.
void WriteUnflushed(const std::string& path, long megabytes) {
  const pid_t child = ::fork();
  if (child < 0) Fail("fork");
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) ::_exit(1);
    std::vector<char> block(1 << 20, 'u');
    for (long i = 0; i < megabytes; ++i) {
      if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("writer");
}

struct Draft {
  int fd;
  std::string name;
};

// The ways, each given the written drafts; each leaves them durable.
void SyncfsOnce(const std::vector<Draft>& drafts) {
  if (::syncfs(drafts.front().fd) != 0) Fail("syncfs");
}

void FsyncEach(const std::vector<Draft>& drafts) {
  for (const Draft& draft : drafts) {
    if (::fsync(draft.fd) != 0) Fail("fsync");
  }
}

void FsyncOnThreads(const std::vector<Draft>& drafts) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next++) < drafts.size();) {
      if (::fsync(drafts[i].fd) != 0) Fail("fsync");
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < std::min<std::size_t>(drafts.size(), 16); ++i) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
}

// Every draft's writeback started first, so that the disk takes them all at
// once, then each waited for: the first fsync's journal commit takes the
// others' along, and theirs find little left to do.
void StartThenFsyncEach(const std::vector<Draft>& drafts) {
  for (const Draft& draft : drafts) {
    if (::sync_file_range(draft.fd, 0, 0, SYNC_FILE_RANGE_WRITE) != 0) Fail("sync_file_range");
  }
  FsyncEach(drafts);
}

void StartThenFdatasyncEach(const std::vector<Draft>& drafts) {
  for (const Draft& draft : drafts) {
    if (::sync_file_range(draft.fd, 0, 0, SYNC_FILE_RANGE_WRITE) != 0) Fail("sync_file_range");
  }
  for (const Draft& draft : drafts) {
    if (::fdatasync(draft.fd) != 0) Fail("fdatasync");
  }
}

void StartThenFsyncOnThreads(const std::vector<Draft>& drafts) {
  for (const Draft& draft : drafts) {
    if (::sync_file_range(draft.fd, 0, 0, SYNC_FILE_RANGE_WRITE) != 0) Fail("sync_file_range");
  }
  FsyncOnThreads(drafts);
}

// syncfs where little else waits to be written, else the way above: the
// batch's own way. Little is no more than the batch's own bytes, or a
// megabyte, besides them (counted in whole pages).
void SyncfsWhenQuiet(const std::vector<Draft>& drafts) {
  long own = 0;
  for (const Draft& draft : drafts) {
    struct stat info {};
    if (::fstat(draft.fd, &info) == 0) own += (info.st_size + 4095) / 4096 * 4096;
  }
  const long others = UnwrittenKb() * 1024 - own;
  if (others <= std::max(own, 1L << 20)) {
    SyncfsOnce(drafts);
  } else {
    StartThenFsyncOnThreads(drafts);
  }
}

struct Way {
  const char* name;
  std::function<void(const std::vector<Draft>&)> flush;
};

// One batch: `count` drafts of `bytes` each, made durable by `way`, linked
// under their names, the folder flushed. Gives the seconds it took.
double TimeBatch(const std::string& folder, int count, std::size_t bytes, const Way& way) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) Fail("open " + folder);
  const std::string text(bytes, 'x');
  const auto start = Clock::now();
  std::vector<Draft> drafts;
  for (int i = 0; i < count; ++i) {
    const int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) Fail("O_TMPFILE");
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) Fail("write");
    drafts.push_back({fd, std::to_string(i) + ".txt"});
  }
  way.flush(drafts);
  for (const Draft& draft : drafts) {
    char entry[64];
    std::snprintf(entry, sizeof entry, "/proc/self/fd/%d", draft.fd);
    if (::linkat(AT_FDCWD, entry, dir, draft.name.c_str(), AT_SYMLINK_FOLLOW) != 0) Fail("linkat");
  }
  if (::fsync(dir) != 0) Fail("fsync folder");
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (const Draft& draft : drafts) {
    ::close(draft.fd);
    ::unlinkat(dir, draft.name.c_str(), 0);
  }
  ::close(dir);
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: flush_options FOLDER [repetitions] [unwritten MB] [COUNTxBYTES...]\n");
    return 2;
  }
  const std::string root = argv[1];
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 7;
  const long unwritten = argc > 3 ? std::atol(argv[3]) : 1536;
  std::vector<std::pair<int, std::size_t>> batches;
  for (int i = 4; i < argc; ++i) {
    int count = 0;
    std::size_t bytes = 0;
    if (std::sscanf(argv[i], "%dx%zu", &count, &bytes) != 2) return 2;
    batches.emplace_back(count, bytes);
  }
  if (batches.empty()) batches = {{20, 4096}, {1000, 4096}, {80, 512000}};

  const std::vector<Way> ways = {
      {"syncfs once (today)", SyncfsOnce},
      {"fsync each", FsyncEach},
      {"fsync on 16 threads", FsyncOnThreads},
      {"sync_file_range, then fsync each", StartThenFsyncEach},
      {"sync_file_range, then fdatasync each", StartThenFdatasyncEach},
      {"sync_file_range, then fsync on 16 threads", StartThenFsyncOnThreads},
      {"syncfs where little else waits, else sync_file_range + fsync on 16 threads (chosen)", SyncfsWhenQuiet},
  };
  const std::string folder = root + "/batch";
  const std::string other = root + "/other-program.bin";
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) Fail("mkdir " + folder);
  ::sync();

  std::printf("\nMaking a batch durable, medians of %d; beside: %ld MB of another program's unwritten data\n\n",
              repetitions, unwritten);
  std::printf("| batch | way | quiet: ms | beside: ms | beside / quiet | unwritten before, after: MB |\n");
  std::printf("|---|---|---:|---:|---:|---|\n");
  for (const auto& [count, bytes] : batches) {
    std::vector<std::vector<double>> quiet(ways.size()), beside(ways.size());
    std::vector<long> before(ways.size()), after(ways.size());
    for (int r = 0; r < repetitions; ++r) {
      // The ways take turns, so that the noise of a shared machine falls on all alike.
      for (std::size_t w = 0; w < ways.size(); ++w) {
        ::sync();
        quiet[w].push_back(TimeBatch(folder, count, bytes, ways[w]));
        WriteUnflushed(other, unwritten);
        before[w] = UnwrittenMb();
        beside[w].push_back(TimeBatch(folder, count, bytes, ways[w]));
        after[w] = UnwrittenMb();
        ::unlink(other.c_str());
      }
    }
    for (std::size_t w = 0; w < ways.size(); ++w) {
      const double q = Median(quiet[w]), b = Median(beside[w]);
      std::printf("| %d x %zu B | %s | %.1f | %.1f | %.2f | %ld, %ld |\n", count, bytes, ways[w].name, q * 1e3, b * 1e3,
                  b / q, before[w], after[w]);
    }
  }
  ::rmdir(folder.c_str());
  return 0;
}
