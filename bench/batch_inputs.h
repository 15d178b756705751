// File: bench/batch_inputs.h
//
// The folders of files that the window batch benchmarks convert, the same
// on Linux and Windows, and the medians they report.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// The batches both window benchmarks convert.
struct BatchShape {
  int count;
  std::size_t size;
  const char* label;
};
inline constexpr BatchShape WindowBatches[] = {{1000, 4096, "1,000 files of 4 KB"},
                                               {80, 500 * 1024, "80 files of 500 KB"}};

// Prints the head of the table of results, the command line named `cli`.
void PrintTableHead(int repetitions, const char* cli);

double Milliseconds(Clock::duration d);
double Median(std::vector<double> values);

// `count` files t0000.txt… of UTF-8 Russian prose, each `size` bytes or a
// little less, cut where a character ends.
void MakeBatchInputs(const std::filesystem::path& folder, int count, std::size_t size);

// `work` made anew as a copy of `inputs`, its data written out before a
// timing starts (where the system can be asked to), so that neither program
// pays for the copy's writing.
void FreshCopy(const std::filesystem::path& inputs, const std::filesystem::path& work);

// How many outputs (names with "_converted") `work` holds.
std::size_t CountOutputs(const std::filesystem::path& work);

}  // namespace bench
