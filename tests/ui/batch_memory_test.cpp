// The window when memory runs out, with its memory reserve in place as the
// program puts it (ui::InstallMemoryReserve):
// - in a batch, at every allocation of the batch's threads in turn: the file
//   in hand is told as lost for want of memory, in the list and in the
//   summary's counts, the other files convert, the window shows the summary
//   and goes on, every output present is whole and nothing else is left;
// - in a batch where memory stays out: the last resort ends the program
//   (a child process), with status 1, the files not told named on the
//   standard error, and nothing half-made left;
// - in a run of one file: the box of the failure, as before the reserve, and
//   the reserve taken again, so that the next failure gets its box too.
//
// Allocations fail through this program's own operator new, which goes
// through the new-handler as the library's does, so that the reserve is
// spent as it would be.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include <sys/resource.h>

#include <QtTest>
#include <QtWidgets>

#include "batch/batch_run.h"
#include "batch/memory_reserve.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/modal_watcher.h"
#include "ui/application.h"
#include "ui/gauge.h"
#include "ui/main_window.h"

namespace {

// While armed, the allocations of the batch's threads are counted, from 1,
// from the batch's start (when it lends the last resort its files) to its
// end, and those from `failFrom` on, `failCount` of them, fail; Qt's own
// making and ending of the thread around it is left alone. And any
// allocation of `failFromSize` bytes or more fails, on any thread.
std::atomic<bool> armed{false};
std::atomic<long> counted{0};
std::atomic<long> failFrom{0};
std::atomic<long> failCount{1};
std::atomic<std::size_t> failFromSize{0};
std::thread::id windowThread;

bool Fails(std::size_t size) {
  if (!armed.load()) return false;
  const std::size_t large = failFromSize.load();
  if (large > 0) return size >= large;
  if (std::this_thread::get_id() == windowThread || batch::UntoldFiles().empty()) return false;
  const long number = ++counted;
  const long first = failFrom.load();
  return first > 0 && number >= first && number - first < failCount.load();
}

}  // namespace

void* operator new(std::size_t size) {
  for (;;) {
    if (!Fails(size)) {
      if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}
// Freed as allocated, which a sanitizer's own operator delete would not
// know; kept out of line, so that the compiler pairs it with operator new.
[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using testing_support::ModalWatcher;
using testing_support::TempFolder;

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// "1 файл", "2 файла", "5 файлов".
QString FilesText(int count) {
  const int tens = count % 100;
  const int units = count % 10;
  const char* noun = (tens >= 11 && tens <= 14) || units == 0 || units >= 5 ? "файлов" : units == 1 ? "файл" : "файла";
  return QString("%1 ").arg(count) + Utf8(noun);
}

// The batch: files that convert, among them one of Russian text in UTF-8,
// and one too small, which is refused.
const std::pair<const char*, const char*> BatchFiles[] = {
    {"a.txt", "abcdefgh abcdefgh"},
    {"b.txt", "abc"},
    {"c.txt", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80! hello world"},
    {"d.txt", "ijklmnop ijklmnop"},
};
constexpr int BatchSize = 4;

// Lays the batch out in a folder of its own, with `more` files after it, in
// groups of their own past the first. (A folder emptied for another run
// would not do: FUSE's FAT may keep an entry of a name removed.)
void LayOut(const TempFolder& folder, int more = 0) {
  for (const auto& [name, bytes] : BatchFiles) folder.Write(name, bytes);
  for (int i = 0; i < more; ++i) folder.Write(QString("e%1.txt").arg(i, 3, 10, QChar('0')).toStdString(), "abcdefgh");
}

QString Dir(const TempFolder& folder) { return QString::fromStdString(folder.Path().string()); }

// What a batch showed: its boxes, and the summary's list.
struct Shown {
  QStringList boxes;
  QStringList list;
};

// Drops the folder on the window, answers «Да» with allocations failing
// from `from` on, `count` of them, reads the summary's list and closes it.
Shown RunBatch(ui::TForm1& form, const TempFolder& folder, long from, long count) {
  ModalWatcher watcher;
  Shown shown;
  watcher.Then([from, count](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() != Utf8("Да")) continue;
      counted = 0;
      failFrom = from;
      failCount = count;
      armed = true;
      QTest::mouseClick(button, Qt::LeftButton);
    }
  });
  watcher.Then([&shown](QWidget* modal) {
    armed = false;
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) return;
    if (auto* list = box->findChild<QTextEdit*>()) shown.list = list->toPlainText().split('\n');
    QTest::mouseClick(box->defaultButton(), Qt::LeftButton);
  });
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(Dir(folder))});
  const QPoint at = form.Label1->geometry().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.windowHandle(), &enter);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.windowHandle(), &drop);
  QCoreApplication::processEvents();
  armed = false;
  shown.boxes = watcher.seen;
  return shown;
}

class BatchMemoryTest : public QObject {
  Q_OBJECT

  struct Window {
    ui::TForm1 form;
    Window() {
      form.show();
      QApplication::setActiveWindow(&form);
    }
  };

  // The batch run with no failure: each file's line, and the outputs.
  struct Undisturbed {
    QStringList lines;
    QMap<QString, QByteArray> outputs;  // by name
    long allocations = 0;
  };

  static Undisturbed RunUndisturbed(ui::TForm1& form, const TempFolder& folder, int more = 0) {
    Undisturbed undisturbed;
    LayOut(folder, more);
    const Shown shown = RunBatch(form, folder, 0, 0);
    undisturbed.lines = shown.list;
    undisturbed.allocations = counted;
    for (const QFileInfo& entry : QDir(Dir(folder)).entryInfoList(QDir::Files)) {
      if (entry.fileName().contains("_converted")) {
        QFile output(entry.filePath());
        if (output.open(QIODevice::ReadOnly)) undisturbed.outputs[entry.fileName()] = output.readAll();
      }
    }
    return undisturbed;
  }

 private slots:
  void initTestCase() {
    windowThread = std::this_thread::get_id();
    ui::LoadQtRussianTexts();
    ui::SetApplicationTitle(ui::ApplicationTitle);
    ui::InstallMemoryReserve();
  }

  // Each allocation of the batch's threads, from the question's «Да» on,
  // fails in turn, alone.
  void everyAllocationOfABatch() {
    Window window;
    ui::TForm1& form = window.form;
    const TempFolder first;
    const Undisturbed undisturbed = RunUndisturbed(form, first);
    QCOMPARE(undisturbed.lines.size(), BatchSize);
    QCOMPARE(undisturbed.outputs.size(), 3);
    QVERIFY(undisturbed.allocations > 20);
    const QString outOfMemory = Utf8(": Ошибка: Out of memory. Не хватило памяти.");

    QElapsedTimer clock;
    clock.start();
    int runsLosingOne = 0;
    for (long k = 1; k <= undisturbed.allocations; ++k) {
      const TempFolder folder;
      const QString dir = Dir(folder);
      LayOut(folder);
      const Shown shown = RunBatch(form, folder, k, 1);
      const QString at = QString("allocation %1 of %2: ").arg(k).arg(undisturbed.allocations);
      QVERIFY2(shown.boxes.size() == 2, qPrintable(at + shown.boxes.join(" // ")));

      // Each file's line: the undisturbed one, or that memory ran out.
      QVERIFY2(shown.list.size() == BatchSize, qPrintable(at + shown.list.join(" // ")));
      int converted = 0;
      int refused = 0;
      int lost = 0;
      QStringList expectedFolder;
      for (int i = 0; i < BatchSize; ++i) {
        const QString name = BatchFiles[i].first;
        expectedFolder << name;
        const QString line = shown.list[i];
        const QString undisturbedLine = QString(undisturbed.lines[i]).replace(Dir(first), dir);
        if (line == dir + "/" + name + outOfMemory) {
          ++lost;
        } else if (line == undisturbedLine && line.contains(Utf8("успешно конвертирован"))) {
          ++converted;
          QString output = name;
          output.insert(1, "_converted");
          expectedFolder << output;
        } else if (line == undisturbedLine) {
          ++refused;
        } else {
          QFAIL(qPrintable(at + "the line " + line));
        }
      }
      // One file lost; or every file, when not even the batch's counts fitted.
      QVERIFY2(lost <= 1 || lost == BatchSize, qPrintable(at + shown.list.join(" // ")));
      runsLosingOne += lost == 1 ? 1 : 0;

      QString summary = Utf8("Ulvar | warning | Конвертация закончена.");
      if (converted > 0) summary += Utf8("\nКонвертировано: ") + FilesText(converted);
      if (refused > 0)
        summary += Utf8("\nНе конвертировано из-за формата: ") + FilesText(refused) +
                   Utf8("\n  Файл меньше 8 байт — ") + FilesText(refused);
      if (lost > 0)
        summary += Utf8("\nНе конвертировано из-за ошибки: ") + FilesText(lost) + Utf8("\n  Не хватило памяти — ") +
                   FilesText(lost);
      summary += Utf8(" | OK,Подробнее…");
      QCOMPARE(shown.boxes[1], summary);

      // Every output present whole, nothing else.
      expectedFolder.sort();
      QStringList inFolder = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs |
                                                 QDir::NoDotAndDotDot);
      inFolder.sort();
      QVERIFY2(inFolder == expectedFolder, qPrintable(at + inFolder.join(' ')));
      for (const QString& name : inFolder) {
        if (!undisturbed.outputs.contains(name)) continue;
        QFile output(dir + "/" + name);
        QVERIFY(output.open(QIODevice::ReadOnly));
        QVERIFY2(output.readAll() == undisturbed.outputs[name], qPrintable(at + name));
      }

      // The window goes on.
      QVERIFY(form.Button1->isEnabled() && form.Button2->isEnabled());
      QCOMPARE(form.progressbar->Text(), QString("0%"));
    }
    qInfo("%ld allocations failed in turn in %lld ms, %d of them losing one file", undisturbed.allocations,
          clock.elapsed(), runsLosingOne);
    // Failures absorbed where nothing of a file needed the memory (the
    // gauge's news) lose none.
    QVERIFY(runsLosingOne > undisturbed.allocations / 2);
  }

  // Where memory stays out from an allocation of the batch on, the last
  // resort ends the program. Run in a child process: the same program with
  // the function below. The batch is of two groups, so that the second's
  // failure comes with the first's outputs named: a group holds a
  // descriptor or two a file, so that a limit of the descriptors, which the
  // child takes along, makes them small.
  void lastResortWhereMemoryStaysOut() {
    rlimit descriptors{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &descriptors) == 0);
    const auto restore = qScopeGuard([descriptors] { ::setrlimit(RLIMIT_NOFILE, &descriptors); });
    const auto open = static_cast<rlim_t>(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size());
    rlimit fewer = descriptors;
    fewer.rlim_cur = std::min(descriptors.rlim_cur, open + 40);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &fewer) == 0);
    const int more = static_cast<int>(batch::ProcessBatchLimits().files) + 4;
    QVERIFY2(more < 200, qPrintable(QString("groups of %1 files").arg(more - 4)));

    long allocations = 0;
    {
      const TempFolder first;
      Window window;
      allocations = RunUndisturbed(window.form, first, more).allocations;
    }
    // Where Qt would say on the standard error that it has none.
    QTemporaryDir runtime(QStringLiteral("/tmp/ulvar-runtime-XXXXXX"));
    QVERIFY(runtime.isValid());
    int outputsLeft = 0;
    QStringList inputs;
    for (const auto& file : BatchFiles) inputs << file.first;
    for (int i = 0; i < more; ++i) inputs << QString("e%1.txt").arg(i, 3, 10, QChar('0'));
    for (const long from : {1L, allocations / 2, allocations * 9 / 10, allocations * 19 / 20}) {
      const TempFolder folder;
      const QString dir = Dir(folder);
      LayOut(folder, more);
      QProcess child;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert("ULVAR_TEST_BATCH_FOLDER", dir);
      environment.insert("ULVAR_TEST_FAIL_FROM", QString::number(from));
      if (!environment.contains("XDG_RUNTIME_DIR")) environment.insert("XDG_RUNTIME_DIR", runtime.path());
      child.setProcessEnvironment(environment);
      child.start(QCoreApplication::applicationFilePath(), {"memoryStaysOut"});
      QVERIFY(child.waitForFinished(60000));
      const QString at = QString("failing from allocation %1 of %2: ").arg(from).arg(allocations);
      const QString told = QString::fromUtf8(child.readAllStandardError());
      // Ended there, before the test's own end.
      const QString output = QString::fromUtf8(child.readAllStandardOutput());
      QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 1 && !output.contains("Totals:"),
               qPrintable(at + QString("status %1, ").arg(child.exitCode()) + output + told));

      // Each file not told yet: its two lines, after its name.
      QStringList lines = told.split('\n', Qt::SkipEmptyParts);
      QVERIFY2(!lines.isEmpty() && lines.size() % 2 == 0, qPrintable(at + told));
      QStringList untold;
      for (qsizetype i = 0; i < lines.size(); i += 2) {
        const QString name = lines[i].section(": ", 0, 0);
        QVERIFY2(lines[i] == name + Utf8(": Ошибка: Out of memory") &&
                     lines[i + 1] == name + Utf8(": Не хватило памяти."),
                 qPrintable(at + told));
        untold << name;
      }
      // Every output present whole, and of a file told before the end;
      // nothing else.
      for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs |
                                                     QDir::NoDotAndDotDot)) {
        QString input = name;
        input.remove("_converted");
        if (inputs.contains(name)) continue;
        QVERIFY2(name != input && !untold.contains(dir + "/" + input), qPrintable(at + "left " + name));
        QFile output(dir + "/" + name);
        QVERIFY(output.open(QIODevice::ReadOnly));
        QVERIFY2(output.readAll().endsWith("  \r\n"), qPrintable(at + name + " is not whole"));
        ++outputsLeft;
      }
    }
    qInfo("a batch of %d files in groups of %d: %d outputs whole after the last resort", BatchSize + more, more - 4,
          outputsLeft);
    // The first group's outputs, named before memory ran out in the second.
    QVERIFY(outputsLeft > 0);
  }

  // The child of the test above: the batch of the folder given, every
  // allocation of the batch's threads from the one given on failing.
  void memoryStaysOut() {
    const QString dir = qEnvironmentVariable("ULVAR_TEST_BATCH_FOLDER");
    if (dir.isEmpty()) QSKIP("run by lastResortWhereMemoryStaysOut in a process of its own");
    Window window;
    ModalWatcher watcher;
    watcher.Then([](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      for (QAbstractButton* button : box->buttons()) {
        if (button->text() != Utf8("Да")) continue;
        counted = 0;
        failFrom = qEnvironmentVariableIntValue("ULVAR_TEST_FAIL_FROM");
        failCount = LONG_MAX;
        armed = true;
        QTest::mouseClick(button, Qt::LeftButton);
      }
    });
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir)});
    const QPoint at = window.form.Label1->geometry().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.form.windowHandle(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.form.windowHandle(), &drop);
    QCoreApplication::processEvents();
    armed = false;
    QFAIL(qPrintable("the batch ended with the boxes " + watcher.seen.join(" // ")));
  }

  // A file of one run too large for the memory left: the box of the
  // failure, as it was before the reserve, twice over, for the reserve is
  // taken again after the first; then, with memory back, the file converts.
  void singleFileTwice() {
    const TempFolder folder;
    const std::string path = folder.Write("big.txt", std::string(500 * 1000, 'x'));
    Window window;
    ui::TForm1& form = window.form;
    form.Edit1->setText(QString::fromStdString(path));
    ModalWatcher watcher;
    failFromSize = 256 * 1024;
    armed = true;
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    armed = false;
    failFromSize = 0;
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QCOMPARE(watcher.seen.size(), 3);
    // The default error display, as for any failure that leaves the click.
    QCOMPARE(watcher.seen[0], Utf8("Ulvar конвертер | error | std::bad_alloc\nНе хватило памяти. | OK"));
    QCOMPARE(watcher.seen[1], watcher.seen[0]);
    QCOMPARE(watcher.seen[2], Utf8("Ulvar | information | Файл успешно конвертирован в %1 | OK")
                                  .arg(QString::fromStdString(folder.File("big_converted.txt"))));
  }
};

}  // namespace

QTEST_MAIN(BatchMemoryTest)
#include "batch_memory_test.moc"
