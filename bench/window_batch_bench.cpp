// A batch through the window against the same batch through ulvar-convert,
// side by side in one run: a folder of 1,000 UTF-8 files of 4 KB and one of
// 80 files of 500 KB, each converted from a fresh copy made before the
// timing starts, on the disk the program runs from (or TMPDIR's), the two
// programs taking turns so that the noise of a shared machine falls on both.
//
// The window's figure is RunBatch on a shown TForm1 on the offscreen
// platform, from the folder given to the summary closed: its files found,
// the question, the batch on its thread, the gauge, the summary's box. The
// boxes are answered the moment they show, so that the figure is the
// program's, not a user's. ulvar-convert's figure is its whole process,
// started with the folder.
//
// Usage: window_batch_bench [repetitions] [ulvar-convert]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include "bench/batch_inputs.h"
#include "ui/application.h"
#include "ui/main_window.h"

namespace {

using bench::Clock;
using bench::Milliseconds;
namespace fs = std::filesystem;

// Presses a box's default button as soon as it shows: «Да» for the
// question, OK for the summary.
class AnswerBoxes : public QObject {
 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (auto* box = qobject_cast<QMessageBox*>(object)) {
        QTimer::singleShot(0, box, [box] {
          if (QPushButton* button = box->defaultButton()) button->click();
        });
      }
    }
    return false;
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  const int repetitions = args.size() > 1 ? std::max(1, args[1].toInt()) : 7;
  const QString cli =
      args.size() > 2 ? args[2] : QCoreApplication::applicationDirPath() + QStringLiteral("/../cli/ulvar-convert");
  ui::SetApplicationTitle(ui::ApplicationTitle);
  AnswerBoxes answers;
  application.installEventFilter(&answers);

  const char* tmp = std::getenv("TMPDIR");
  const fs::path root = fs::path(tmp != nullptr ? tmp : QCoreApplication::applicationDirPath().toStdString()) /
                        ("ulvar-window-batch-bench-" + std::to_string(getpid()));
  ui::TForm1 form;
  form.show();
  QApplication::processEvents();

  bench::PrintTableHead(repetitions, "ulvar-convert");
  for (const bench::BatchShape& batch : bench::WindowBatches) {
    const fs::path inputs = root / ("in-" + std::to_string(batch.count));
    const fs::path work = root / "work";
    bench::MakeBatchInputs(inputs, batch.count, batch.size);
    std::vector<double> byCli, byWindow;
    for (int run = 0; run < repetitions; ++run) {
      bench::FreshCopy(inputs, work);
      auto start = Clock::now();
      QProcess process;
      process.setStandardOutputFile(QProcess::nullDevice());
      process.setStandardErrorFile(QProcess::nullDevice());
      process.start(cli, {QString::fromStdString(work.string())});
      process.waitForFinished(-1);
      const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
      byCli.push_back(Milliseconds(Clock::now() - start));
      if (status != 0 || bench::CountOutputs(work) != static_cast<std::size_t>(batch.count)) {
        std::fprintf(stderr, "ulvar-convert did not convert the batch (%d)\n", status);
        return 1;
      }
      bench::FreshCopy(inputs, work);
      start = Clock::now();
      form.RunBatch({QString::fromStdString(work.string())});
      byWindow.push_back(Milliseconds(Clock::now() - start));
      if (bench::CountOutputs(work) != static_cast<std::size_t>(batch.count)) {
        std::fprintf(stderr, "the window did not convert the batch\n");
        return 1;
      }
    }
    const double c = bench::Median(byCli);
    const double w = bench::Median(byWindow);
    std::printf("| %s | %.0f | %.0f | %.2f |\n", batch.label, c, w, w / c);
  }
  fs::remove_all(root);
  return 0;
}
