// File: engine/conversion_run.h
//
// One whole conversion: check the paths, classify the input, decode it into
// Windows-1251, make every line break two spaces so that the text becomes one
// line, and write it beside the input as <name>_converted.<ext>. The run holds
// no window code; it reaches its front end through ConversionView.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/code_pages.h"
#include "engine/errors.h"
#include "engine/host_files.h"
#include "engine/text_holders.h"

namespace engine {

// What a conversion needs of its front end. Texts are Windows-1251 byte
// strings. The Show operations return once the user has seen the message.
class ConversionView {
 public:
  virtual ~ConversionView() = default;

  // A refused run or an unknown format ("Ошибка" box).
  virtual void ShowError(const std::string& text) = 0;
  // The output was written ("Ulvar" box).
  virtual void ShowInfo(const std::string& text) = 0;
  // A file or stream failure ended the run: "Ошибка: " and its message, and
  // its cause as a second line (FailureNoticeText).
  virtual void ShowNotice(const std::string& text) = 0;
  // Brackets the run once both path checks have passed. EndBusy follows on
  // every path, failures included, and must not throw.
  virtual void BeginBusy() = 0;
  virtual void EndBusy() = 0;
  // A percentage 0..100 while the lines are joined, every 50 characters.
  virtual void SetProgress(int percent) = 0;
  // Handles the front end's waiting events; called right after SetProgress.
  virtual void ProcessEvents() = 0;
};

// The detection results the run can decode, in the order it looks them up.
inline constexpr std::array<std::string_view, 6> EncodingNames = {
    "UTF-16BE", "UTF-16LE", "UTF-8", "Win1251", "ASCII", "CP866",
};

// The first line of the run's ShowError text for a file it does not convert,
// and the start of its ShowNotice text for a file or stream failure; front
// ends that react to them compare with these (FirstLine below).
inline constexpr std::string_view UnknownFormatText = "Неизвестный формат файла!"_w1251;
inline constexpr std::string_view FailureNoticePrefix = "Ошибка: "_w1251;

// A message of the run may have a second line, after "\n", that says more:
// why a file was refused, or how many characters could not be written. The
// boxes of both windows show it as their second line.
inline constexpr char MessageLineBreak = '\n';

// The text up to the first line break (the whole text when it has none).
constexpr std::string_view FirstLine(std::string_view text) { return text.substr(0, text.find(MessageLineBreak)); }

// "Символов без соответствия в Windows-1251: <count> (заменены на «?»).",
// the second line of a success whose text held characters that became '?';
// the empty text for a count of 0.
std::string SubstitutesText(std::size_t count);

// The refusal a front end gives for a name that Windows-1251 cannot spell,
// before any run: turned into it, the name would reach another file, or none.
inline constexpr std::string_view UnspellableNameText =
    "Имя файла нельзя передать в Windows-1251: в нём есть символы, которых в ней нет"_w1251;

// "Файл <path> не найден!", the run's text for a path where no file is
// present, with why as its second line: a folder has the name, no such file
// is in the folder, the folder is not there... (WhyNoFileAt), or, for the
// empty path, to type one or pick a file with "..". A front end that takes a
// path from elsewhere says the same.
std::string MissingFileText(const std::string& path);

// "Файл <output> уже существует!", the run's refusal of a file whose
// output's name is taken.
std::string OutputExistsText(const std::string& outputPath);

// "Ошибка: " and the failure's message, with its cause as the second line
// (FailureText, engine/failure_causes.h): the run's ShowNotice text for a
// file or stream failure, and what a front end says of any other failure of
// the engine that ends a file's turn.
std::string FailureNoticeText(const Exception& failure);

// Characters of the joined text between two progress reports.
inline constexpr std::size_t ProgressStep = 50;

// Returns the output path: the path less its last four characters, then
// "_converted.", then its last three characters. So "texts/book.txt" gives
// "texts/book_converted.txt"; the rule is applied the same to any other name
// of four characters or more ("texts/readme" gives "texts/re_converted.dme").
// A last name of three characters or fewer stays in its folder and is taken
// whole as the extension: "texts/ab" gives "texts/_converted.ab", "ab"
// "_converted.ab". The folder separators are the host's (LastNameStart).
std::string OutputPathFor(const std::string& path);

// True when a regular file exists at exactly this path (links followed).
// Folders, devices, FIFOs and sockets count as absent.
bool FileIsPresent(const std::string& path);

// Returns the joined text with every CR and LF made a space (same length).
// After every 50th character i of n, reports i * 100 / n rounded half to even
// through SetProgress, then calls ProcessEvents.
std::string FlattenLineBreaks(std::string_view joinedText, ConversionView& view);

// Converts the file at `inputPath` (Windows-1251, used exactly as given).
// Reports through the view: ShowError MissingFileText (with why on its
// second line) or "Файл <output> уже существует!" before the run gets busy;
// then ShowInfo "Файл успешно конвертирован в <output>", with
// SubstitutesText as its second line when characters became '?', or
// ShowError "Неизвестный формат файла!" when the detection names no encoding
// (ConversionReadingOf: an "ASCII" file whose Russian words are KOI8-R too)
// or the decoded text is empty, with the detection's reason as its second
// line when it has one (a file over the limit, never read, gets the too-big
// reason; a broken UTF-8 mark a reason of the run's own), or ShowError "Файл
// <output> уже существует!" when that name was taken while the run was busy,
// on every disk, whether the output was being made under that name or was
// to be given it; a file or stream failure (EStreamError and its kinds) ends
// the run with ShowNotice "Ошибка: <message>" and its cause as the second
// line (FailureNoticeText). Every other failure
// (EInOutError when a read is refused after the open, EInvalidOperation,
// std::bad_alloc) propagates to the caller, after EndBusy.
//
// The input is opened once and read once, at most one byte past the size
// limit, and the bytes classified are the bytes converted; a file over the
// limit when it is opened is not read at all. The output's name is formed
// from the input's name as the host takes it (HostNameOf). The output appears
// whole under its name or not at all wherever the disk allows (NewFile), and
// never replaces anything.
void ConvertFile(const std::string& inputPath, TextBuffer& buffer, ConversionView& view);

// What a conversion would make of a file, told before converting it.
struct ConversionPreview {
  // The detection's verdict on the bytes (DetectEncodingOf): an encoding
  // name, a reason text, or the empty text for a broken UTF-8 mark.
  std::string detected;
  // The reading the conversion decodes them by (ConversionReadingOf), which
  // differs only for an "ASCII" text whose Russian words lead in
  // Windows-1251 or KOI8-R.
  std::string reading;
  // Empty when the conversion writes an output; otherwise the text it
  // refuses the file with: the reason it gives as its refusal's second line
  // (the broken mark's included), or "Неизвестный формат файла!" where it
  // gives none (a text that decodes to nothing).
  std::string refusal;
  // For a file that cannot be opened, why, in the words of the second line
  // the conversion gives it: what is at the path instead, or why it could not
  // be found (MissingFileText) when no file is present, else why the open
  // failed (FailureNoticeText). Empty for a file that was read.
  std::string cause;
};

// Reads the file once, as ConvertFile does, and decodes it into `buffer` by
// the same reading, writing nothing: ConvertFile of the same bytes refuses
// the file exactly when `refusal` is not empty, and with that reason. A file
// that cannot be opened gives the detection's "Ошибка: не открыть файл!" as
// all three, and its `cause`; one over the size limit, which is not read, the
// too-big reason.
// Throws EInOutError when a read fails after the open, and std::bad_alloc.
ConversionPreview PreviewConversion(const std::string& inputPath, TextBuffer& buffer);

// ConvertFile in stages, for a batch that makes the outputs of many runs
// durable at once instead of one by one: DraftConversion runs everything up
// to the output, which it writes to a draft; the batch flushes its drafts
// together, publishes each, flushes each folder once, and only then reports
// the successes. DraftConversion brackets itself with BeginBusy and EndBusy;
// the later stages call neither, for a batch has no busy window.
class DraftedOutput {
 public:
  DraftedOutput(std::string outputPath, NewFile file, std::uint64_t size, std::string successText)
      : outputPath_(std::move(outputPath)), file_(std::move(file)), size_(size), successText_(std::move(successText)) {}

  const std::string& OutputPath() const noexcept { return outputPath_; }
  // The bytes written to the draft.
  std::uint64_t Size() const noexcept { return size_; }

  // Flushes the draft to the disk; a failure waits for Publish to be
  // reported. Drafts may be flushed on several threads at once.
  void Flush() noexcept;
  // Gives the flushed draft its name; true when it got it. Otherwise the
  // run's message has been given: ShowError "Файл <output> уже существует!"
  // when the name was taken meanwhile, ShowNotice FailureNoticeText for a
  // file or stream failure, its flush's included.
  bool Publish(ConversionView& view);
  // The ShowInfo text for the run, to be given once the name is durable.
  const std::string& SuccessText() const noexcept { return successText_; }

 private:
  friend void FlushDrafts(std::span<DraftedOutput* const> drafts) noexcept;
  // FlushDrafts' ways of flushing many drafts at once, which need memory.
  static void FlushTogether(std::span<DraftedOutput* const> drafts);
  // Flushed by other means, a flush of its whole file system.
  void MarkFlushed() noexcept { flushed_ = true; }

  std::string outputPath_;
  NewFile file_;
  std::uint64_t size_;
  std::string successText_;
  bool flushed_ = false;
  std::exception_ptr flushFailure_;
};

// Flushes the drafts to the disk, all at once: one flush of each file system
// where that is one cheap commit, else each draft's flush on threads of its
// own, so that the file system can commit them together. A lone draft is
// flushed by itself, as ConvertFile does, and so is every draft where the
// memory to flush them together, or a thread, cannot be had. Never throws:
// a draft's failure waits for its Publish.
void FlushDrafts(std::span<DraftedOutput* const> drafts) noexcept;

// ConvertFile up to its output: the same checks, messages and failures,
// but the output goes to a draft that is returned, neither flushed nor
// named. Gives nothing when the run has ended already, its messages given.
std::optional<DraftedOutput> DraftConversion(const std::string& inputPath, TextBuffer& buffer, ConversionView& view);

}  // namespace engine
