// The window's batches (win/main_window.h): finding the files given, the
// question, the batch on a thread of its own, stopping it, its summary.
#include <algorithm>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_files.h"
#include "batch/batch_run.h"
#include "batch/memory_reserve.h"
#include "front/batch_progress.h"
#include "front/batch_summary_texts.h"
#include "front/batch_window_texts.h"
#include "front/form_texts.h"
#include "win/application.h"
#include "win/main_window.h"

namespace win {
namespace {

using front::InfoCaption;

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

// The folder a full path lies in, without a final separator but for a root.
std::wstring ParentOf(const std::wstring& path) {
  const std::size_t end = path.find_last_of(L"\\/");
  if (end == std::wstring::npos) return {};
  return end > 0 && path[end - 1] == L':' ? path.substr(0, end + 1) : path.substr(0, end);
}

// A folder's own name, as the question says where the files come from; a
// drive's root by its path.
std::wstring FolderName(std::wstring folder) {
  while (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/') && folder[folder.size() - 2] != L':')
    folder.pop_back();
  const std::size_t end = folder.find_last_of(L"\\/");
  if (end == std::wstring::npos || end + 1 == folder.size()) return folder;
  return folder.substr(end + 1);
}

// The question asked before a batch of `files` files from `given`: from the
// one folder given, or from the folder every file given lies in, or from
// several folders given.
std::string BatchQuestion(std::size_t files, const std::vector<std::wstring>& given) {
  std::size_t folders = 0;
  for (const std::wstring& path : given) folders += IsFolder(path) ? 1U : 0U;
  std::wstring place;
  if (folders == 1 && given.size() == 1) {
    place = FolderName(given.front());
  } else if (folders == 0) {
    place = ParentOf(given.front());
    for (const std::wstring& path : given) {
      if (::CompareStringOrdinal(ParentOf(path).c_str(), -1, place.c_str(), -1, TRUE) != CSTR_EQUAL) place.clear();
    }
    if (!place.empty()) place = FolderName(place);
  }
  return front::BatchQuestionText(files, folders == given.size() ? folders : 0, Target(place));
}

// UTF-8 lines as one text of lines, as an edit control breaks them.
std::wstring Lines(const std::vector<std::string>& lines) {
  std::wstring text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += L"\r\n";
    text += FromUtf8(line);
  }
  return text;
}

}  // namespace

void TForm1::RunAside(const std::function<void()>& work) {
  std::exception_ptr failure;
  // Told by a message, which a box shown meanwhile dispatches too.
  asideEnded_ = false;
  std::thread thread([this, &work, &failure] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    ::PostMessageW(handle_, AsideEndedMessage, 0, 0);
  });
  while (!asideEnded_) {
    MSG message{};
    if (::GetMessageW(&message, nullptr, 0, 0) <= 0) {
      // The program's end waits for the work; the message goes back for the
      // program's own loop.
      ::PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (TakeDialogMessage(message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  thread.join();
  if (failure) std::rethrow_exception(failure);
}

void TForm1::RunBatch(const std::vector<std::wstring>& given) {
  if (given.empty() || busy_) return;
  std::vector<std::string> arguments;
  for (const std::wstring& path : given) arguments.push_back(Utf8(path));
  BeginBusy();
  struct Idle {
    TForm1& form;
    ~Idle() { form.EndBusy(); }
  } idle{*this};

  // A folder of many files takes a while to read: the window keeps
  // answering meanwhile, and once it has taken a while, its label says so.
  batch::BatchFiles files;
  // The last resort tells the files not told yet, which end with the batch.
  struct Untold {
    ~Untold() { batch::SetUntoldFiles({}, false); }
  } untold;
  ::SetTimer(handle_, FindingTimerId, FindingNoteAfterMs, nullptr);
  RunAside([this, &files, &arguments] { files = GatherFiles(arguments); });
  ::KillTimer(handle_, FindingTimerId);
  ShowLabel(Wide(front::LabelCaption));
  if (closeRequested_) return;
  const std::size_t total = files.files.size();
  const std::size_t found = batch::FileCount(files);
  if (found > 0 && !AskYesNo(handle_, BatchQuestion(found, given), InfoCaption)) return;
  if (closeRequested_) return;

  progressbar->SetProgress(0);
  front::TBatchProgress progress(files.files, [this]() noexcept { ::PostMessageW(handle_, BatchProgressMessage, 0, 0); });
  batch::BatchSummary summary;
  batch_ = &progress;
  struct NoBatch {
    front::TBatchProgress*& batch;
    ~NoBatch() { batch = nullptr; }
  } noBatch{batch_};
  const batch::BatchLimits limits = batch::ProcessBatchLimits();
  try {
    RunAside([&] { summary = batch::ConvertBatch(files, progress, BatchConversion, limits); });
  } catch (const std::bad_alloc&) {
    // Not even the batch's counts fitted, before its first file: every file
    // is lost for want of memory, and the summary says so as of any other.
    progress.TellRestOutOfMemory(summary);
  }
  ShowBatchProgress();
  batch_ = nullptr;

  ShowMessageBoxWithDetails(handle_, front::SummaryBoxText(summary), InfoCaption,
                            summary.AllDone() && total > 0 ? BoxIcon::Information : BoxIcon::Warning,
                            Lines(progress.Lines()), front::DetailsAccessibleName);
}

bool TForm1::BatchStopRequested() const { return batch_ != nullptr && batch_->StopWasRequested(); }

bool TForm1::AskToStop() {
  if (batch_ == nullptr || stopQuestion_ != nullptr) return false;
  if (batch_->StopWasRequested()) return true;
  const bool stop = AskYesNo(handle_, front::StopQuestionText, InfoCaption, &stopQuestion_);
  stopQuestion_ = nullptr;
  // The batch may have ended while the question was shown.
  if (stop && batch_ != nullptr) batch_->RequestStop();
  return stop && batch_ != nullptr;
}

void TForm1::ShowBatchProgress() {
  if (batch_ == nullptr) return;
  // Whole percents of the files done, which the gauge shows and a screen
  // reader hears as in a single run.
  const std::size_t done = batch_->Done();
  const std::size_t total = std::max<std::size_t>(batch_->Total(), 1);
  progressbar->SetProgress(static_cast<int>(std::min<std::size_t>(done, total) * 100 / total));
}

}  // namespace win
