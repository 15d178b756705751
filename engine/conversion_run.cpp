#include "engine/conversion_run.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/code_pages.h"
#include "engine/decoders.h"
#include "engine/encoding_detection.h"
#include "engine/errors.h"
#include "engine/failure_causes.h"
#include "engine/host_files.h"

namespace engine {
namespace {

constexpr std::string_view FilePrefix = "Файл "_w1251;
constexpr std::string_view NotFound = " не найден!"_w1251;
constexpr std::string_view NoPathGiven = "Введите путь к файлу или выберите файл кнопкой «..»."_w1251;
constexpr std::string_view AlreadyExists = " уже существует!"_w1251;
constexpr std::string_view Converted = "Файл успешно конвертирован в "_w1251;
constexpr std::string_view BrokenMark = "Ошибка: файл начинается с неполной метки UTF-8 (EF BB без BF)"_w1251;
constexpr std::string_view SubstitutesPrefix = "Символов без соответствия в Windows-1251: "_w1251;
constexpr std::string_view SubstitutesSuffix = " (заменены на «?»)."_w1251;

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

// Positions in EncodingNames.
enum Encoding : int { Unknown = -1, Utf16Be, Utf16Le, Utf8, Win1251, Ascii, Cp866 };

int EncodingIndex(std::string_view detected) {
  for (std::size_t i = 0; i < EncodingNames.size(); ++i) {
    if (EqualsIgnoringCase(detected, EncodingNames[i])) return static_cast<int>(i);
  }
  return Unknown;
}

// i * 100 / n, given as quotient and remainder, rounded to the nearest
// integer, halves to the even one.
int RoundedPercentage(std::uint64_t quotient, std::uint64_t remainder, std::uint64_t n) {
  const std::uint64_t twiceRemainder = 2 * remainder;
  if (twiceRemainder > n || (twiceRemainder == n && quotient % 2 == 1)) ++quotient;
  return static_cast<int>(quotient);
}

// Makes every CR and LF of `size` bytes a space.
void SpaceOutBreaks(char* text, std::size_t size) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i space = _mm_set1_epi8(' ');
  const auto spacedOut = [&](const char* at) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i isBreak = _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf));
    return _mm_or_si128(_mm_andnot_si128(isBreak, block), _mm_and_si128(isBreak, space));
  };
  if (size >= 16) {
    // The rest after whole blocks as one more block that overlaps the last:
    // doing a byte twice changes nothing. It is read before and written
    // after the others, so that no read waits on an overlapping write.
    const __m128i last = spacedOut(text + size - 16);
    for (; i + 16 <= size; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(text + i), spacedOut(text + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(text + size - 16), last);
    i = size;
  }
#endif
  for (; i < size; ++i) {
    if (text[i] == '\r' || text[i] == '\n') text[i] = ' ';
  }
}

// The input as the run converts it: read once, through one open, and never
// more than one byte past the largest file the detection admits, so that
// the bytes classified are the bytes decoded, and a file that grows meanwhile
// (a log being written, a download) costs no more than that. Gives nothing
// for a file too big already when it is opened, which is not read at all:
// a disk image of many gigabytes is refused as soon as one of 600 kilobytes.
std::optional<std::string> ReadInput(const std::string& inputPath) {
  FailureCause whyNot;
  auto file = InputFile::Open(inputPath, &whyNot);
  if (!file) throw EFOpenError("Cannot open file " + inputPath, whyNot);
  if (file->Size() > MaxFileSize) return std::nullopt;
  constexpr std::size_t Limit = MaxFileSize + 1;

  // One byte past the size tells whether the file has grown; two more let a
  // line list add its closing CR LF where the text lies.
  std::size_t capacity = static_cast<std::size_t>(std::min<std::uint64_t>(file->Size(), MaxFileSize)) + 1;
  std::string bytes(capacity + 2, '\0');
  std::size_t filled = 0;
  // A read the host refuses is the detection's failure, as it reads first:
  // EInOutError, for the caller to show.
  for (;;) {
    if (filled == capacity) {
      if (capacity == Limit) break;
      capacity = Limit;
      bytes.resize(capacity + 2);
    }
    const std::size_t count = file->ReadSomeAt(bytes.data() + filled, capacity - filled, filled);
    if (count == 0) break;
    filled += count;
  }
  bytes.resize(filled);
  return bytes;
}

// Decodes the input's bytes into the buffer, and returns how many characters
// became the substitute; anything but one of the six encoding names leaves
// it empty.
std::size_t FillBuffer(int encoding, std::string&& input, TextBuffer& buffer) {
  std::size_t substitutes = 0;
  switch (encoding) {
    case Utf8:
    case Ascii:
    case Cp866: {
      // Only the text before the first NUL is read, and neither decoding
      // lengthens it, so it becomes the decoded text where it lies.
      input.resize(std::min(input.find('\0'), input.size()));
      substitutes = encoding == Utf8 ? DecodeUtf8InPlace(input) : OemToTargetInPlace(input);
      // Decoded before the line list adds its closing CR LF, so that a mark
      // with nothing behind it stays the empty text it is.
      LineList lines;
      lines.AdoptText(std::move(input));
      buffer.AdoptText(std::move(lines).TakeJoinedText());
      return substitutes;
    }
    case Utf16Be:
    case Utf16Le:
      buffer.AdoptText(DecodeUtf16Text(input, substitutes));
      return substitutes;
    case Win1251:
      buffer.AdoptNormalized(std::move(input));
      return 0;
    default:
      buffer.ReplaceText("");
      return 0;
  }
}

// The second line of a message, when there is one to give.
std::string WithSecondLine(std::string_view first, std::string_view second) {
  std::string text(first);
  if (!second.empty()) {
    text += '\n';
    text += second;
  }
  return text;
}

// Makes every CR and LF of the text a space, in place, reporting progress
// and letting the view's events through after every 50th character.
void FlattenInPlace(std::string& text, ConversionView& view) {
  const std::size_t n = text.size();
  // The percentage of every point follows from the one before without a
  // division, which would cost more than the fifty characters themselves:
  // end * 100 == quotient * n + remainder.
  std::uint64_t quotient = 0;
  std::uint64_t remainder = 0;
  for (std::size_t start = 0; start < n; start += ProgressStep) {
    const std::size_t end = std::min(start + ProgressStep, n);
    SpaceOutBreaks(text.data() + start, end - start);
    if (end % ProgressStep == 0) {
      remainder += ProgressStep * 100;
      while (remainder >= n) {
        remainder -= n;
        ++quotient;
      }
      view.SetProgress(RoundedPercentage(quotient, remainder, n));
      view.ProcessEvents();
    }
  }
}

// The input read once and decoded into the buffer by the conversion's
// reading; the buffer is left empty where the run refuses the file.
struct DecodedInput {
  std::string detected;  // DetectEncodingOf's verdict, when asked for
  std::string reading;   // ConversionReadingOf's
  // Why the file is refused, when the reading names no encoding: from the
  // very bytes the run classified, not from another look at a file that may
  // have changed.
  std::string reason;
  std::size_t substitutes = 0;
};

DecodedInput DecodeInput(const std::string& inputPath, TextBuffer& buffer, bool withDetection) {
  std::optional<std::string> input = ReadInput(inputPath);
  DecodedInput decoded;
  if (!input) {
    decoded.detected = decoded.reading = decoded.reason = TooBigText;
    buffer.ReplaceText("");
    return decoded;
  }
  if (withDetection) decoded.detected = DetectEncodingOf(*input);
  decoded.reading = ConversionReadingOf(*input);
  const int encoding = EncodingIndex(decoded.reading);
  // The detection gives a broken UTF-8 mark as the empty text.
  if (encoding == Unknown) decoded.reason = decoded.reading.empty() ? std::string(BrokenMark) : decoded.reading;
  decoded.substitutes = FillBuffer(encoding, std::move(*input), buffer);
  return decoded;
}

// Everything a busy run does before its output gets a name: read, detect,
// decode, flatten, and write the text to a draft. Gives nothing when the
// run ended with a message instead.
std::optional<DraftedOutput> DraftBusy(const std::string& inputPath, const std::string& outputPath, TextBuffer& buffer,
                                       ConversionView& view) {
  const DecodedInput input = DecodeInput(inputPath, buffer, false);

  LineList workList;
  workList.AssignText(buffer.CurrentText());
  // The joined text is flattened where it lies: a copy of half a megabyte
  // more would cost the run a tenth of its time in fresh memory.
  std::string text = std::move(workList).TakeJoinedText();
  FlattenInPlace(text, view);

  if (buffer.CurrentText().empty()) {
    view.ShowError(WithSecondLine(UnknownFormatText, input.reason));
    return std::nullopt;
  }
  // The flattened text holds no break and no NUL, so the work list would
  // hold it as one line, and save it followed by CR LF.
  text += "\r\n";
  NewFile file = NewFile::Create(outputPath);
  file.Write(text);
  return DraftedOutput(outputPath, std::move(file), text.size(),
                       WithSecondLine(std::string(Converted) + outputPath, SubstitutesText(input.substitutes)));
}

// The checks before a run gets busy; gives the output path when both pass.
std::optional<std::string> CheckPaths(const std::string& inputPath, ConversionView& view) {
  if (!FileIsPresent(inputPath)) {
    view.ShowError(MissingFileText(inputPath));
    return std::nullopt;
  }
  // The output's name is formed from the input's name as the host found it,
  // not as typed: Windows drops the spaces and dots that end a name.
  std::string outputPath = OutputPathFor(HostNameOf(inputPath));
  if (FileIsPresent(outputPath)) {
    view.ShowError(OutputExistsText(outputPath));
    return std::nullopt;
  }
  return outputPath;
}

// Tells of a failure of the file and stream layer. The output's name taken
// after the check is the refusal of an output that exists, whichever step
// finds it taken: where the disk makes the output under its own name (FAT,
// exFAT), that is the step that makes it, elsewhere the one that names it.
void ShowStreamFailure(const EStreamError& failure, const std::string& outputPath, ConversionView& view) {
  if (dynamic_cast<const EFileExistsError*>(&failure) != nullptr) {
    view.ShowError(OutputExistsText(outputPath));
  } else {
    view.ShowNotice(FailureNoticeText(failure));
  }
}

}  // namespace

std::string SubstitutesText(std::size_t count) {
  if (count == 0) return {};
  return std::string(SubstitutesPrefix) + std::to_string(count) + std::string(SubstitutesSuffix);
}

std::string OutputExistsText(const std::string& outputPath) {
  return std::string(FilePrefix) + outputPath + std::string(AlreadyExists);
}

std::string MissingFileText(const std::string& path) {
  const std::string first = std::string(FilePrefix) + path + std::string(NotFound);
  if (path.empty()) return WithSecondLine(first, NoPathGiven);
  return WithSecondLine(first, CauseText(WhyNoFileAt(path)));
}

std::string FailureNoticeText(const Exception& failure) {
  return std::string(FailureNoticePrefix) + FailureText(failure);
}

std::string OutputPathFor(const std::string& path) {
  const std::size_t length = path.size();
  const std::size_t nameStart = LastNameStart(path);
  // The last four characters of a shorter name would reach across the
  // separator, and the output would land in another folder.
  if (length - nameStart < 4) return path.substr(0, nameStart) + "_converted." + path.substr(nameStart);
  return path.substr(0, length - 4) + "_converted." + path.substr(length - 3);
}

bool FileIsPresent(const std::string& path) { return IsRegularFile(path); }

std::string FlattenLineBreaks(std::string_view joinedText, ConversionView& view) {
  std::string flattened(joinedText);
  FlattenInPlace(flattened, view);
  return flattened;
}

void ConvertFile(const std::string& inputPath, TextBuffer& buffer, ConversionView& view) {
  const std::optional<std::string> outputPath = CheckPaths(inputPath, view);
  if (!outputPath) return;
  const BusyScope busy(view);
  try {
    std::optional<DraftedOutput> draft = DraftBusy(inputPath, *outputPath, buffer, view);
    if (!draft) return;
    draft->Flush();
    if (!draft->Publish(view)) return;
    FlushFolderOf(*outputPath);
    view.ShowInfo(draft->SuccessText());
  } catch (const EStreamError& failure) {
    ShowStreamFailure(failure, *outputPath, view);
  }
}

ConversionPreview PreviewConversion(const std::string& inputPath, TextBuffer& buffer) {
  DecodedInput input;
  try {
    input = DecodeInput(inputPath, buffer, true);
  } catch (const EFOpenError& failure) {
    // As the detection names it, and why as the conversion says it, which
    // looks for the file before it opens it.
    const FailureCause whyNoFile = WhyNoFileAt(inputPath);
    const FailureCause& why = whyNoFile.kind != FailureCause::Kind::None ? whyNoFile : failure.Cause();
    return {std::string(CannotOpenText), std::string(CannotOpenText), std::string(CannotOpenText), CauseText(why)};
  }
  std::string refusal;
  if (buffer.CurrentText().empty()) refusal = input.reason.empty() ? std::string(UnknownFormatText) : input.reason;
  return {std::move(input.detected), std::move(input.reading), std::move(refusal), std::string()};
}

std::optional<DraftedOutput> DraftConversion(const std::string& inputPath, TextBuffer& buffer, ConversionView& view) {
  const std::optional<std::string> outputPath = CheckPaths(inputPath, view);
  if (!outputPath) return std::nullopt;
  const BusyScope busy(view);
  try {
    return DraftBusy(inputPath, *outputPath, buffer, view);
  } catch (const EStreamError& failure) {
    ShowStreamFailure(failure, *outputPath, view);
    return std::nullopt;
  }
}

void DraftedOutput::Flush() noexcept {
  try {
    file_.Flush();
  } catch (...) {
    flushFailure_ = std::current_exception();
  }
  flushed_ = true;
}

void FlushDrafts(std::span<DraftedOutput* const> drafts) noexcept {
  try {
    DraftedOutput::FlushTogether(drafts);
  } catch (const std::bad_alloc&) {
    // The ways of flushing together need memory; one by one needs none.
  }
  for (DraftedOutput* draft : drafts) {
    if (!draft->flushed_) draft->Flush();
  }
}

void DraftedOutput::FlushTogether(std::span<DraftedOutput* const> drafts) {
  if (drafts.size() == 1) return;  // flushed by itself, as a lone run is
  std::vector<NewFile*> files;
  files.reserve(drafts.size());
  for (DraftedOutput* draft : drafts) files.push_back(&draft->file_);
  const std::vector<bool> flushed = FlushFileSystemsOf(files);
  std::vector<DraftedOutput*> rest;
  for (std::size_t i = 0; i < drafts.size(); ++i) {
    if (flushed[i]) {
      drafts[i]->MarkFlushed();
    } else {
      rest.push_back(drafts[i]);
    }
  }
  // Enough flushes in flight for the file system to gather them into one
  // commit; each thread takes the next draft until none is left.
  constexpr std::size_t MostThreads = 16;
  std::atomic<std::size_t> next{0};
  const auto flushTheNext = [&] {
    for (std::size_t i; (i = next++) < rest.size();) rest[i]->Flush();
  };
  std::vector<std::thread> threads;
  const std::size_t count = std::min(rest.size(), MostThreads);
  threads.reserve(count);
  try {
    for (std::size_t i = 1; i < count; ++i) threads.emplace_back(flushTheNext);
  } catch (const std::system_error&) {
    // No thread to be had: the ones there are, this one included, do it all.
  } catch (const std::bad_alloc&) {
    // Nor the memory to start one: the same.
  }
  flushTheNext();
  for (std::thread& thread : threads) thread.join();
}

bool DraftedOutput::Publish(ConversionView& view) {
  try {
    if (!flushed_) file_.Flush();
    if (flushFailure_) std::rethrow_exception(flushFailure_);
    file_.Publish();
    return true;
  } catch (const EStreamError& failure) {
    ShowStreamFailure(failure, outputPath_, view);
  }
  return false;
}

}  // namespace engine
