/*
 * Provides helpers for the window batch benchmarks: printing the table head, taking medians, and
 * making, refreshing and counting the folders they convert.
 */
#include "bench/batch_inputs.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "bench/sample_text.h"

namespace bench {

namespace fs = std::filesystem;

void PrintTableHead(int repetitions, const char* cli) {
  std::printf("\n| batch, medians of %d runs | %s: ms | window: ms | window / %s |\n", repetitions, cli, cli);
  std::printf("|---|---:|---:|---:|\n");
}

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // At least one value is needed. An even count gives the upper middle value, so {4, 1, 3, 2}
  // gives 3.
  return values[values.size() / 2];
}

void MakeBatchInputs(const fs::path& folder, int count, std::size_t size) {
  fs::create_directories(folder);
  const std::string whole = ToUtf8(RussianText1251(size), false);
  std::size_t end = std::min(size, whole.size());
  while (end > 0 && (static_cast<unsigned char>(whole[end]) & 0xC0) == 0x80) --end;
  const std::string text = whole.substr(0, end);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "t%04d.txt", i);
    // Names run t0000.txt, t0001.txt and so on. Each stream closes at the end of its statement.
    std::ofstream(folder / name, std::ios::binary) << text;
  }
}

void FreshCopy(const fs::path& inputs, const fs::path& work) {
  fs::remove_all(work);
  fs::copy(inputs, work);
#ifndef _WIN32
  ::sync();
#endif
}

std::size_t CountOutputs(const fs::path& work) {
  std::size_t outputs = 0;
  for (const auto& entry : fs::directory_iterator(work))
    if (entry.path().filename().string().find("_converted") != std::string::npos) ++outputs;
  return outputs;
}

}  // namespace bench
