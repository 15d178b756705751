// The window's batches (ui/main_window.h): finding the files given, the
// question, the batch on a thread of its own, stopping it, its summary.
#include <algorithm>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include "batch/batch_files.h"
#include "batch/batch_run.h"
#include "batch/memory_reserve.h"
#include "front/batch_summary_texts.h"
#include "front/batch_window_texts.h"
#include "ui/application.h"
#include "front/batch_progress.h"
#include "ui/gauge.h"
#include "ui/main_window.h"

namespace ui {
namespace {

using front::InfoCaption;

// How often the gauge looks at a batch's files done: about a frame of a
// screen's refresh, far below what the eye takes for a lag.
constexpr int GaugeLookMs = 20;

// Runs `work` on a thread of its own while the window's events go on, and
// returns once it has ended; rethrows what escaped it. `slow` runs once the
// work has taken `slowAfterMs`, `ended` on the window's thread as it ends,
// before this returns.
void RunAside(const std::function<void()>& work, int slowAfterMs, const std::function<void()>& slow,
              const std::function<void()>& ended) {
  std::exception_ptr failure;
  QEventLoop loop;
  const std::unique_ptr<QThread> thread(QThread::create([&work, &failure] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
  }));
  QObject::connect(thread.get(), &QThread::finished, &loop, [&loop, &ended] {
    if (ended) ended();
    loop.quit();
  }, Qt::QueuedConnection);
  QTimer slowTimer;
  slowTimer.setSingleShot(true);
  if (slow) {
    QObject::connect(&slowTimer, &QTimer::timeout, &loop, slow);
    slowTimer.start(slowAfterMs);
  }
  thread->start();
  loop.exec();
  thread->wait();
  if (failure) std::rethrow_exception(failure);
}

// A folder's own name, as the question says where the files come from.
QString FolderName(const QString& folder) {
  const QString name = QDir(folder).dirName();
  return name.isEmpty() || name == QStringLiteral(".") ? QDir::cleanPath(folder) : name;
}

// The question asked before a batch of `files` files from `given`: from the
// one folder given, or from the folder every file given lies in, or from
// several folders given.
std::string BatchQuestion(std::size_t files, const QStringList& given) {
  qsizetype folders = 0;
  for (const QString& path : given) folders += QFileInfo(path).isDir() ? 1 : 0;
  QString place;
  if (folders == 1 && given.size() == 1) {
    place = FolderName(given.first());
  } else if (folders == 0) {
    place = QFileInfo(given.first()).absolutePath();
    for (const QString& path : given) {
      if (QFileInfo(path).absolutePath() != place) place.clear();
    }
    if (!place.isEmpty()) place = FolderName(place);
  }
  return front::BatchQuestionText(files, folders == given.size() ? static_cast<std::size_t>(folders) : 0,
                                  ToTarget(place));
}

// UTF-8 lines as one text of lines.
QString Lines(const std::vector<std::string>& lines) {
  QString text;
  for (const std::string& line : lines) {
    if (!text.isEmpty()) text += QLatin1Char('\n');
    text += QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  }
  return text;
}

}  // namespace

void TForm1::RunBatch(const QStringList& given) {
  if (given.isEmpty() || batch_ != nullptr) return;
  std::vector<std::string> arguments;
  for (const QString& path : given) arguments.push_back(path.toUtf8().toStdString());
  BeginBusy();
  const auto idle = qScopeGuard([this] {
    EndBusy();
    progressbar->SetMaxValue(100);
  });

  // A folder of many files takes a while to read: the window says so
  // meanwhile, and keeps answering.
  batch::BatchFiles files;
  // The last resort tells the files not told yet, which end with the batch.
  const auto untold = qScopeGuard([] { batch::SetUntoldFiles({}, false); });
  std::unique_ptr<QProgressDialog> finding;
  RunAside([&files, &arguments] { files = batch::GatherBatchFiles(arguments); }, FindingNoteAfterMs,
           [this, &finding] {
             finding = std::make_unique<QProgressDialog>(FromTarget(front::FindingFilesText), QString(), 0, 0, this);
             finding->setWindowTitle(FromTarget(InfoCaption));
             finding->setCancelButton(nullptr);
             finding->setWindowModality(Qt::ApplicationModal);
             finding->setMinimumDuration(0);
             finding->show();
           },
           [&finding] { finding.reset(); });
  if (closeRequested_) return;
  const std::size_t total = files.files.size();
  const std::size_t found = batch::FileCount(files);
  if (found > 0 && !AskYesNo(BatchQuestion(found, given), InfoCaption)) return;

  progressbar->SetMaxValue(static_cast<int>(std::min<std::size_t>(total, std::numeric_limits<int>::max())));
  progressbar->SetProgress(0);
  // The gauge looks at the files done as often as a screen shows a change:
  // news sent from the batch's thread would need memory there, where
  // telling a file must need none.
  front::TBatchProgress progress(files.files, []() noexcept {});
  batch::BatchSummary summary;
  batch_ = &progress;
  const auto noBatch = qScopeGuard([this] { batch_ = nullptr; });
  QTimer gauge;
  connect(&gauge, &QTimer::timeout, this, [this] { ShowBatchProgress(); });
  gauge.start(GaugeLookMs);
  const batch::BatchLimits limits = batch::ProcessBatchLimits();
  try {
    RunAside([&] { summary = batch::ConvertBatch(files, progress, BatchConversion, limits); }, 0, {},
             [this] {
               // The question whether to stop is moot now.
               if (stopQuestion_ != nullptr) stopQuestion_->done(QDialog::Rejected);
             });
  } catch (const std::bad_alloc&) {
    // Not even the batch's counts fitted, before its first file: every file
    // is lost for want of memory, and the summary says so as of any other.
    progress.TellRestOutOfMemory(summary);
  }
  ShowBatchProgress();
  batch_ = nullptr;

  ShowMessageBoxWithDetails(front::SummaryBoxText(summary), InfoCaption,
                            summary.AllDone() && total > 0 ? BoxIcon::Information : BoxIcon::Warning,
                            Lines(progress.Lines()), front::DetailsAccessibleName);
}

bool TForm1::AskToStop() {
  if (batch_ == nullptr || stopQuestion_ != nullptr) return false;
  if (batch_->StopWasRequested()) return true;
  // The question stands over the gauge as the batch is now.
  ShowBatchProgress();
  const bool stop = AskYesNo(front::StopQuestionText, InfoCaption, &stopQuestion_);
  // The batch may have ended while the question was shown.
  if (stop && batch_ != nullptr) batch_->RequestStop();
  return stop && batch_ != nullptr;
}

void TForm1::ShowBatchProgress() {
  if (batch_ == nullptr) return;
  const std::size_t done = batch_->Done();
  progressbar->SetProgress(static_cast<int>(std::min<std::size_t>(done, std::numeric_limits<int>::max())));
}

}  // namespace ui
