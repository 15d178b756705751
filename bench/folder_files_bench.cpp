// Finding the files of a folder for a batch: 10,000 text files in one
// folder, and the same in 100 subfolders of 100 files each, listed by
// batch::FolderFiles and gathered whole by batch::GatherBatchFiles (which
// also looks for earlier runs' outputs among them). The folders are listed
// before the timing once, so that what is timed is the program's own work
// over the system's cache of the names, as when a user drops a folder they
// have just looked at.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "batch/batch_files.h"
#include "batch/folder_files.h"

namespace {

constexpr int Files = 10'000;

// A folder under the temporary folder, removed when the program ends.
class Tree {
 public:
  explicit Tree(int subfolders) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ulvar-folder-bench.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    root_ = pattern;
    for (int i = 0; i < Files; ++i) {
      std::filesystem::path folder = root_;
      if (subfolders > 0) folder /= "folder" + std::to_string(i % subfolders);
      std::filesystem::create_directories(folder);
      // Names as people give them, a tenth of them an earlier run's output.
      const std::string stem = "документ " + std::to_string(i / 10 * 10 + (i % 10 == 9 ? 0 : i % 10));
      const std::string name = i % 10 == 9 ? stem + "_converted.txt" : stem + ".txt";
      std::ofstream(folder / name) << "text";
    }
  }
  ~Tree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::string Root() const { return root_.string(); }

 private:
  std::filesystem::path root_;
};

const Tree& TreeOf(int subfolders) {
  static const Tree flat(0);
  static const Tree nested(100);
  return subfolders == 0 ? flat : nested;
}

void FolderFiles(benchmark::State& state) {
  const std::string root = TreeOf(static_cast<int>(state.range(0))).Root();
  benchmark::DoNotOptimize(batch::FolderFiles(root));
  for (auto _ : state) benchmark::DoNotOptimize(batch::FolderFiles(root));
  state.counters["files"] = static_cast<double>(batch::FolderFiles(root).size());
}

void GatherBatchFiles(benchmark::State& state) {
  const std::vector<std::string> arguments = {TreeOf(static_cast<int>(state.range(0))).Root()};
  benchmark::DoNotOptimize(batch::GatherBatchFiles(arguments));
  for (auto _ : state) benchmark::DoNotOptimize(batch::GatherBatchFiles(arguments));
}

BENCHMARK(FolderFiles)->ArgName("subfolders")->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(GatherBatchFiles)->ArgName("subfolders")->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
