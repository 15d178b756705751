#include "engine/conversion_run.h"

#include <algorithm>
#include <cstdint>

#include "engine/code_pages.h"
#include "engine/decoders.h"
#include "engine/encoding_detection.h"
#include "engine/errors.h"
#include "engine/host_files.h"

namespace engine {
namespace {

constexpr std::string_view FilePrefix = "Файл "_w1251;
constexpr std::string_view NotFound = " не найден!"_w1251;
constexpr std::string_view AlreadyExists = " уже существует!"_w1251;
constexpr std::string_view Converted = "Файл успешно конвертирован в "_w1251;
constexpr std::string_view UnknownFormat = "Неизвестный формат файла!"_w1251;
constexpr std::string_view FailurePrefix = "Ошибка: "_w1251;

// Keeps the view busy for as long as the run is in scope, whichever way the
// run ends, so that a failure never leaves the window disabled.
class BusyScope {
 public:
  explicit BusyScope(ConversionView& view) : view_(view) { view_.BeginBusy(); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
  ~BusyScope() { view_.EndBusy(); }

 private:
  ConversionView& view_;
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

int EncodingIndex(std::string_view detected) {
  for (std::size_t i = 0; i < EncodingNames.size(); ++i) {
    if (EqualsIgnoringCase(detected, EncodingNames[i])) return static_cast<int>(i);
  }
  return -1;
}

// i * 100 / n rounded to the nearest integer, halves to the even one.
int Percentage(std::uint64_t i, std::uint64_t n) {
  const std::uint64_t scaled = i * 100;
  std::uint64_t quotient = scaled / n;
  const std::uint64_t twiceRemainder = 2 * (scaled % n);
  if (twiceRemainder > n || (twiceRemainder == n && quotient % 2 == 1)) ++quotient;
  return static_cast<int>(quotient);
}

void FillBuffer(int encoding, const std::string& inputPath, const LineList& inputList, TextBuffer& buffer) {
  switch (encoding) {
    case 0:
    case 1:
      buffer.ReplaceText(DecodeUtf16File(inputPath));
      break;
    case 2:
      buffer.ReplaceText(DecodeUtf8Text(inputList.JoinedText()));
      break;
    case 3:
      buffer.LoadNormalized(inputPath);
      break;
    case 4:
    case 5:
      buffer.ReplaceText(DecodeOemText(inputList.JoinedText()));
      break;
    default:
      buffer.ReplaceText("");
  }
}

void RunBusy(const std::string& inputPath, const std::string& outputPath, TextBuffer& buffer, ConversionView& view) {
  const int encoding = EncodingIndex(DetectEncoding(inputPath));
  LineList inputList;
  if (encoding >= 0) {
    inputList.LoadRaw(inputPath);
  } else if (!InputFile::Open(inputPath)) {
    // A refused file may be of any size (a disk image of many gigabytes is
    // "too big" all the same), and nothing of it is used: reading it whole
    // would only stall the run and exhaust memory. Only its failure to open
    // is reported, as the load would report it.
    throw EFOpenError("Cannot open file " + inputPath);
  }
  LineList workList;
  FillBuffer(encoding, inputPath, inputList, buffer);

  workList.AssignText(buffer.CurrentText());
  const std::string joined = workList.JoinedText();
  const std::string flattened = joined.empty() ? std::string() : FlattenLineBreaks(joined, view);

  if (buffer.CurrentText().empty()) {
    view.ShowError(std::string(UnknownFormat));
    return;
  }
  workList.AssignText(flattened);
  workList.SaveRaw(outputPath);
  view.ShowInfo(std::string(Converted) + outputPath);
}

}  // namespace

std::string OutputPathFor(const std::string& path) {
  const std::size_t length = path.size();
  std::string out = length > 4 ? path.substr(0, length - 4) : std::string();
  out += "_converted.";
  out += length > 3 ? path.substr(length - 3) : path;
  return out;
}

bool FileIsPresent(const std::string& path) { return IsRegularFile(path); }

std::string FlattenLineBreaks(std::string_view joinedText, ConversionView& view) {
  const std::size_t n = joinedText.size();
  std::string flattened(n, '\0');
  for (std::size_t start = 0; start < n; start += ProgressStep) {
    const std::size_t end = std::min(start + ProgressStep, n);
    for (std::size_t i = start; i < end; ++i) {
      const char c = joinedText[i];
      flattened[i] = c == '\r' || c == '\n' ? ' ' : c;
    }
    if (end % ProgressStep == 0) {
      view.SetProgress(Percentage(end, n));
      view.ProcessEvents();
    }
  }
  return flattened;
}

void ConvertFile(const std::string& inputPath, TextBuffer& buffer, ConversionView& view) {
  if (!FileIsPresent(inputPath)) {
    view.ShowError(std::string(FilePrefix) + inputPath + std::string(NotFound));
    return;
  }
  const std::string outputPath = OutputPathFor(inputPath);
  if (FileIsPresent(outputPath)) {
    view.ShowError(std::string(FilePrefix) + outputPath + std::string(AlreadyExists));
    return;
  }
  const BusyScope busy(view);
  try {
    RunBusy(inputPath, outputPath, buffer, view);
  } catch (const EStreamError& failure) {
    view.ShowNotice(std::string(FailurePrefix) + failure.Message());
  }
}

}  // namespace engine
