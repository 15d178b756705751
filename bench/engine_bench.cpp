// Engine throughput on generated Russian text of 1 KiB, 64 KiB and the
// largest file the detection admits (512,001 bytes), each reported in bytes
// of input per second. ReadWriteBaseline is the least any converter of the
// same file must do: read it and write it out as a new file.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "bench/sample_text.h"
#include "engine/conversion_run.h"
#include "engine/decoders.h"
#include "engine/encoding_detection.h"
#include "engine/text_holders.h"

namespace {

// Each benchmark runs once per size, which it reads as state.range(0).
constexpr std::int64_t Sizes[] = {1024, 64 * 1024, 512'001};

// Discards every message and progress call, so reporting adds nothing to the timings.
class NullView : public engine::ConversionView {
 public:
  void ShowError(const std::string&) override {}
  void ShowInfo(const std::string&) override {}
  void ShowNotice(const std::string&) override {}
  void BeginBusy() override {}
  void EndBusy() override {}
  void SetProgress(int) override {}
  void ProcessEvents() override {}
};

// One folder for the whole run, removed at exit.
const std::filesystem::path& Folder() {
  // The folder is made once, on first use, under the system temporary folder, with mkdtemp filling
  // in the X's in place.
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "ulvar-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // The handler calls Folder() only at exit, by which time the static is set.
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return std::filesystem::path(pattern);
  }();
  return folder;
}

enum class Encoding { Win1251, Utf8Marked, Utf8Unmarked, Utf16Le, Cp866 };

std::string Encode(Encoding encoding, const std::string& text) {
  switch (encoding) {
    case Encoding::Win1251: return text;
    case Encoding::Utf8Marked: return bench::ToUtf8(text, true);
    case Encoding::Utf8Unmarked: return bench::ToUtf8(text, false);
    case Encoding::Utf16Le: return bench::ToUtf16Le(text);
    case Encoding::Cp866: return bench::ToCp866(text);
  }
  // Reached only for a value outside the enumeration, so every path returns something.
  return text;
}

// Exactly `size` bytes in the encoding, so that every encoding is measured
// on files of the same size: cut at a character boundary, padded with spaces.
std::string Sample(Encoding encoding, std::size_t size) {
  std::string bytes = Encode(encoding, bench::RussianText1251(size));
  if (bytes.size() > size) {
    std::size_t cut = size;
    // UTF-16 is cut on an even byte so that no code unit is split.
    if (encoding == Encoding::Utf16Le) cut &= ~std::size_t{1};
    // For UTF-8, the cut steps back while it points at a continuation byte, so a partial character
    // is dropped whole.
    while ((encoding == Encoding::Utf8Marked || encoding == Encoding::Utf8Unmarked) &&
           (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
      --cut;
    bytes.resize(cut);
  }
  // Padding brings every sample to exactly `size` bytes. It uses spaces, or zero bytes for UTF-16,
  // which the loop below turns into space units.
  bytes.resize(size, encoding == Encoding::Utf16Le ? '\0' : ' ');
  if (encoding == Encoding::Utf16Le) {
    // Walking back from the last whole unit, each trailing all-zero unit becomes 0x20 0x00, a
    // little-endian space, and the first unit is never changed. For 512,001 bytes the walk starts
    // at 512,000, so the odd last byte stays zero.
    for (std::size_t i = bytes.size() & ~std::size_t{1}; i > 2 && bytes[i - 2] == '\0' && bytes[i - 1] == '\0'; i -= 2)
      bytes[i - 2] = ' ';
  }
  return bytes;
}

// The sample file of this encoding and size, written once.
std::string SampleFile(Encoding encoding, std::size_t size) {
  // Paths are cached per encoding and size, so each sample is written once per run, whichever
  // benchmark asks for it first.
  static std::map<std::pair<Encoding, std::size_t>, std::string> files;
  auto& path = files[{encoding, size}];
  if (path.empty()) {
    path = (Folder() / ("sample-" + std::to_string(static_cast<int>(encoding)) + "-" + std::to_string(size) + ".txt")).string();
    const std::string bytes = Sample(encoding, size);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failed open, a short write or a failed close throws, so no benchmark runs on a partial
    // file.
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::close(fd) != 0)
      throw std::runtime_error("cannot write " + path);
  }
  return path;
}

void CountInput(benchmark::State& state, std::size_t inputBytes) {
  // Input bytes times iterations, from which the library reports bytes per second.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(inputBytes));
}

void ReadWriteBaseline(benchmark::State& state) {
  const std::string input = SampleFile(Encoding::Win1251, static_cast<std::size_t>(state.range(0)));
  const std::string output = (Folder() / "baseline-out.txt").string();
  // The buffer has one spare byte so a single read takes the whole file.
  std::string buffer(static_cast<std::size_t>(state.range(0)) + 1, '\0');
  for (auto _ : state) {
    const int in = ::open(input.c_str(), O_RDONLY);
    const ssize_t count = ::read(in, buffer.data(), buffer.size());
    ::close(in);
    // O_EXCL needs the name to be free, and the unlink at the end of each iteration frees it.
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    benchmark::DoNotOptimize(::write(out, buffer.data(), static_cast<std::size_t>(count)));
    // An output that must survive a crash whole is on the disk before it
    // counts as written, and so is its name.
    ::fsync(out);
    ::close(out);
    // The folder is opened read-only with O_DIRECTORY so that it can be passed to fsync.
    const int folder = ::open(Folder().c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(folder);
    ::close(folder);
    ::unlink(output.c_str());
  }
  CountInput(state, static_cast<std::size_t>(state.range(0)));
}

void DetectEncodingOf(benchmark::State& state, Encoding encoding) {
  const std::string input = SampleFile(encoding, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(engine::DetectEncoding(input));
  // The file size equals the requested size, because Sample pads or cuts to exactly that.
  CountInput(state, std::filesystem::file_size(input));
}

void AssignAndJoin(benchmark::State& state) {
  const std::string text = Sample(Encoding::Win1251, static_cast<std::size_t>(state.range(0)));
  engine::LineList list;
  for (auto _ : state) {
    // Each iteration both splits the text into the list and joins it back, timed as one.
    list.AssignText(text);
    benchmark::DoNotOptimize(list.JoinedText());
  }
  CountInput(state, text.size());
}

void DecodeUtf8(benchmark::State& state) {
  const std::string text = Sample(Encoding::Utf8Marked, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(engine::DecodeUtf8Text(text));
  CountInput(state, text.size());
}

void DecodeOem(benchmark::State& state) {
  const std::string text = Sample(Encoding::Cp866, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(engine::DecodeOemText(text));
  CountInput(state, text.size());
}

void DecodeUtf16(benchmark::State& state) {
  const std::string input = SampleFile(Encoding::Utf16Le, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(engine::DecodeUtf16File(input));
  CountInput(state, std::filesystem::file_size(input));
}

void Flatten(benchmark::State& state) {
  engine::LineList list;
  list.AssignText(Sample(Encoding::Win1251, static_cast<std::size_t>(state.range(0))));
  // The joined text is made once, outside the loop, so only the flattening is timed.
  const std::string joined = list.JoinedText();
  NullView view;
  for (auto _ : state) benchmark::DoNotOptimize(engine::FlattenLineBreaks(joined, view));
  CountInput(state, joined.size());
}

void ConvertFileOf(benchmark::State& state, Encoding encoding) {
  const std::string input = SampleFile(encoding, static_cast<std::size_t>(state.range(0)));
  // The output name comes from the engine, so the unlink frees exactly the name ConvertFile
  // creates.
  const std::string output = engine::OutputPathFor(input);
  NullView view;
  engine::TextBuffer buffer;
  for (auto _ : state) {
    engine::ConvertFile(input, buffer, view);
    // The run never replaces a file, so the next one needs the name free.
    ::unlink(output.c_str());
  }
  // An empty buffer after the loop marks the benchmark as failed instead of reporting a rate.
  if (buffer.CurrentText().empty()) state.SkipWithError("the sample was not converted");
  CountInput(state, std::filesystem::file_size(input));
}

void ApplySizes(benchmark::internal::Benchmark* b) {
  // Adds one run for each entry of Sizes.
  for (const auto size : Sizes) b->Arg(size);
}

// Detection is measured on two encodings, and conversion on all five.
BENCHMARK(ReadWriteBaseline)->Apply(ApplySizes);
BENCHMARK_CAPTURE(DetectEncodingOf, Win1251, Encoding::Win1251)->Apply(ApplySizes);
BENCHMARK_CAPTURE(DetectEncodingOf, Utf8Unmarked, Encoding::Utf8Unmarked)->Apply(ApplySizes);
BENCHMARK(AssignAndJoin)->Apply(ApplySizes);
BENCHMARK(DecodeUtf8)->Apply(ApplySizes);
BENCHMARK(DecodeOem)->Apply(ApplySizes);
BENCHMARK(DecodeUtf16)->Apply(ApplySizes);
BENCHMARK(Flatten)->Apply(ApplySizes);
BENCHMARK_CAPTURE(ConvertFileOf, Win1251, Encoding::Win1251)->Apply(ApplySizes);
BENCHMARK_CAPTURE(ConvertFileOf, Cp866, Encoding::Cp866)->Apply(ApplySizes);
BENCHMARK_CAPTURE(ConvertFileOf, Utf8, Encoding::Utf8Marked)->Apply(ApplySizes);
BENCHMARK_CAPTURE(ConvertFileOf, Utf8Unmarked, Encoding::Utf8Unmarked)->Apply(ApplySizes);
BENCHMARK_CAPTURE(ConvertFileOf, Utf16Le, Encoding::Utf16Le)->Apply(ApplySizes);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
