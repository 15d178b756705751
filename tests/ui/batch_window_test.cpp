// The window's batch: what starts one (files and folders dropped, given at
// the start, picked together in the open dialog), the question before it,
// each kind of outcome in the summary's counts and its list as a screen
// reader and the keyboard reach it, stopping it midway, and the window
// answering while it runs.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <QtTest>
#include <QtWidgets>

#include "engine/conversion_run.h"
#include "tests/support/temp_folder.h"
#include "tests/support/without_root_file_rights.h"
#include "tests/ui/modal_watcher.h"
#include "ui/application.h"
#include "ui/gauge.h"
#include "ui/main_window.h"

using testing_support::ModalWatcher;
using testing_support::TempFolder;

namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }
// A file's bytes, one character each, as the rows below spell them.
QString Bytes(const char* bytes) { return QString::fromLatin1(bytes); }

QString Path(const TempFolder& folder) { return QString::fromStdString(folder.Path().string()); }

// Answers a question box with its «Да» or «Нет».
ModalWatcher::Answer Answer(const char* caption) {
  return [caption](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    QVERIFY(box != nullptr);
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == Utf8(caption)) {
        QTest::mouseClick(button, Qt::LeftButton);
        return;
      }
    }
    QFAIL(qPrintable("no button " + Utf8(caption)));
  };
}

// What the summary's box holds behind «Подробнее…», as a screen reader
// reads it, and what pressing the button does to it.
struct Details {
  QString heard;       // the list's name, role and text, through QAccessible
  QString shownBefore; // "hidden" or "shown", before the button is pressed
  QString button;      // the button's text, before and after pressing it
  QString copied;      // what Ctrl+A, Ctrl+C in the list put on the clipboard
};

// Looks at the summary's box, opens its list, copies it, and presses OK.
ModalWatcher::Answer ReadDetails(Details& details) {
  return [&details](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    QVERIFY(box != nullptr);
    auto* list = box->findChild<QTextEdit*>();
    QVERIFY(list != nullptr);
    QAbstractButton* more = nullptr;
    for (QAbstractButton* button : box->buttons()) {
      if (box->buttonRole(button) == QMessageBox::ActionRole) more = button;
    }
    QVERIFY(more != nullptr);
    details.shownBefore = list->isVisible() ? "shown" : "hidden";
    details.button = more->text();
    QTest::mouseClick(more, Qt::LeftButton);
    QCoreApplication::processEvents();
    details.button += " / " + more->text();
    QVERIFY(list->isVisible());
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(list);
    QVERIFY(heard != nullptr && heard->textInterface() != nullptr);
    details.heard = heard->text(QAccessible::Name) + " | " +
                    (heard->role() == QAccessible::EditableText ? "text" : "other role") + " | " +
                    (heard->state().readOnly ? "read-only" : "editable") + " | " +
                    heard->textInterface()->text(0, heard->textInterface()->characterCount());
    // By keyboard alone: Tab reaches the list, Ctrl+A and Ctrl+C copy it.
    QApplication::setActiveWindow(box);
    box->activateWindow();
    for (int i = 0; i < 5 && QApplication::focusWidget() != list; ++i)
      QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : box, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), list);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    details.copied = QGuiApplication::clipboard()->text();
    QTest::mouseClick(box->defaultButton(), Qt::LeftButton);
  };
}

// Drops `paths` on the window as a file manager does, and lets the window
// take them.
void Drop(ui::TForm1& form, const QStringList& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  data.setUrls(urls);
  const QPoint at = form.Label1->geometry().center();
  const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.windowHandle(), &enter);
  QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.windowHandle(), &drop);
  QVERIFY(drop.isAccepted());
  QCoreApplication::processEvents();
}

QString Sorted(QStringList lines) {
  lines.sort();
  return lines.join('\n');
}

class BatchWindowTest : public QObject {
  Q_OBJECT

  struct Shown {
    ui::TForm1 form;
    Shown() {
      form.show();
      QApplication::setActiveWindow(&form);
    }
  };

  static void VerifyIdle(ui::TForm1& form) {
    QVERIFY(form.Button1->isEnabled());
    QVERIFY(form.Button2->isEnabled());
    QCOMPARE(form.progressbar->Text(), QString("0%"));
    QCOMPARE(form.progressbar->MaxValue(), 100);
  }

 private slots:
  void initTestCase() {
    ui::LoadQtRussianTexts();
    ui::SetApplicationTitle(ui::ApplicationTitle);
  }

  // One row a kind of outcome: the files made in %dir, what is given to the
  // window, the question, the summary's box and its list (each line a
  // file's, in any order here, the batch's order being the folder's).
  void outcomes_data() {
    // name=bytes, a name ending in / a folder, link->target a link
    QTest::addColumn<QStringList>("made");
    QTest::addColumn<QStringList>("given");  // names in %dir; "." the folder itself
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("list");
    const QString converted = Utf8("%dir/%1: Файл успешно конвертирован в %dir/%2");
    QTest::newRow("converted")
        << QStringList{"a.txt=abcdefgh", "b.txt=abcdefgh"} << QStringList{"a.txt", "b.txt"}
        << Utf8("Ulvar | question | Конвертировать 2 файла из папки «%name»? | Да,Нет")
        << Utf8("Ulvar | information | Конвертация закончена.\nКонвертировано: 2 файла | OK,Подробнее…")
        << QStringList{converted.arg("a.txt", "a_converted.txt"), converted.arg("b.txt", "b_converted.txt")};
    QTest::newRow("characters made «?»")
        << QStringList{"a.txt=abcdefgh", Bytes("g.txt=\xEF\xBB\xBF\xD0\x9F \xCE\xB1\xCE\xB2 abc")}
        << QStringList{"a.txt", "g.txt"}
        << Utf8("Ulvar | question | Конвертировать 2 файла из папки «%name»? | Да,Нет")
        << Utf8("Ulvar | information | Конвертация закончена.\nКонвертировано: 2 файла\n"
                "  из них с заменой символов на «?»: 1 файл | OK,Подробнее…")
        << QStringList{converted.arg("a.txt", "a_converted.txt"),
                       converted.arg("g.txt", "g_converted.txt") +
                           Utf8(". Символов без соответствия в Windows-1251: 2 (заменены на «?»).")};
    QTest::newRow("refused")
        << QStringList{"a.txt=abcdefgh",
                       Bytes("k.txt=\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2! \xEB\xC1\xCB \xC4\xC5\xCC\xC1?"),
                       "s.txt=abc"}
        << QStringList{"."}
        << Utf8("Ulvar | question | Конвертировать 3 файла из папки «%name»? | Да,Нет")
        << Utf8("Ulvar | warning | Конвертация закончена.\nКонвертировано: 1 файл\n"
                "Не конвертировано из-за формата: 2 файла\n  Формат KOI-8 не поддерживается — 1 файл\n"
                "  Файл меньше 8 байт — 1 файл | OK,Подробнее…")
        << QStringList{converted.arg("a.txt", "a_converted.txt"),
                       Utf8("%dir/k.txt: Неизвестный формат файла! Формат KOI-8 программой не поддерживается"),
                       Utf8("%dir/s.txt: Неизвестный формат файла! Ошибка: файл слишком малый!")};
    QTest::newRow("output exists")
        << QStringList{"a.txt=abcdefgh", "b.txt=abcdefgh", "b_converted.txt=old"} << QStringList{"a.txt", "b.txt"}
        << Utf8("Ulvar | question | Конвертировать 2 файла из папки «%name»? | Да,Нет")
        << Utf8("Ulvar | warning | Конвертация закончена.\nКонвертировано: 1 файл\n"
                "Не конвертировано, результат уже существует: 1 файл | OK,Подробнее…")
        << QStringList{converted.arg("a.txt", "a_converted.txt"),
                       Utf8("%dir/b.txt: Файл %dir/b_converted.txt уже существует!")};
    // A folder with a subfolder, hidden entries, a link to a folder, an
    // upper-case extension, a file of another kind and an earlier run's
    // output, whose source is then one whose output exists.
    QTest::newRow("a folder's tree, an earlier output skipped")
        << QStringList{"a.txt=abcdefgh", "a_converted.txt=abcdefgh  \r\n", "B.TXT=abcdefgh", "notes.md=abcdefgh",
                       ".hidden.txt=abcdefgh", ".hid/", ".hid/h.txt=abcdefgh", "sub/", "sub/c.txt=abcdefgh",
                       "link->sub"}
        << QStringList{"."}
        << Utf8("Ulvar | question | Конвертировать 4 файла из папки «%name»? | Да,Нет")
        << Utf8("Ulvar | warning | Конвертация закончена.\nКонвертировано: 2 файла\n"
                "Не конвертировано, результат уже существует: 1 файл\n"
                "Пропущено, это результаты прежней конвертации: 1 файл | OK,Подробнее…")
        << QStringList{Utf8("%dir/B.TXT: Файл успешно конвертирован в %dir/B_converted.TXT"),
                       Utf8("%dir/a.txt: Файл %dir/a_converted.txt уже существует!"),
                       Utf8("%dir/a_converted.txt: Файл пропущен: это результат конвертации файла %dir/a.txt"),
                       converted.arg("sub/c.txt", "sub/c_converted.txt")};
    QTest::newRow("failed")
        << QStringList{"a.txt=abcdefgh"} << QStringList{"a.txt", "missing.txt"}
        << Utf8("Ulvar | question | Конвертировать 2 файла из папки «%name»? | Да,Нет")
        << Utf8("Ulvar | warning | Конвертация закончена.\nКонвертировано: 1 файл\n"
                "Не конвертировано из-за ошибки: 1 файл\n  Файла с таким именем в папке нет — 1 файл | OK,Подробнее…")
        << QStringList{converted.arg("a.txt", "a_converted.txt"),
                       Utf8("%dir/missing.txt: Файл %dir/missing.txt не найден! Файла с таким именем в папке нет.")};
    QTest::newRow("a folder that cannot be read")
        << QStringList{"a.txt=abcdefgh", "locked/", "locked/x.txt=abcdefgh", "chmod 000 locked"}
        << QStringList{"."}
        << Utf8("Ulvar | question | Конвертировать 1 файл из папки «%name»? | Да,Нет")
        << Utf8("Ulvar | warning | Конвертация закончена.\nКонвертировано: 1 файл\n"
                "Не удалось прочитать: 1 папка | OK,Подробнее…")
        << QStringList{converted.arg("a.txt", "a_converted.txt"),
                       Utf8("%dir/locked: Не удалось прочитать папку %dir/locked. %cause")};
    QTest::newRow("several folders")
        << QStringList{"one/", "one/a.txt=abcdefgh", "two/", "two/b.txt=abcdefgh"} << QStringList{"one", "two"}
        << Utf8("Ulvar | question | Конвертировать 2 файла из 2 папок? | Да,Нет")
        << Utf8("Ulvar | information | Конвертация закончена.\nКонвертировано: 2 файла | OK,Подробнее…")
        << QStringList{converted.arg("one/a.txt", "one/a_converted.txt"),
                       converted.arg("two/b.txt", "two/b_converted.txt")};
  }
  void outcomes() {
    QFETCH(QStringList, made);
    QFETCH(QStringList, given);
    QFETCH(QString, question);
    QFETCH(QString, summary);
    QFETCH(QStringList, list);
    const TempFolder folder;
    const QString dir = Path(folder);
    QString cause;
    // Root reads every folder; the batch's threads start from this one, so
    // they go without those rights too.
    const testing_support::WithoutRootFileRights rights;
    for (const QString& entry : made) {
      if (entry.startsWith("chmod 000 ")) {
        QVERIFY(::chmod((dir + "/" + entry.mid(10)).toUtf8().constData(), 0) == 0);
        cause = Utf8("Нет прав на доступ к файлу или к его папке.");
      } else if (entry.endsWith('/')) {
        QVERIFY(QDir(dir).mkpath(entry));
      } else if (entry.contains("->")) {
        const QStringList link = entry.split("->");
        QVERIFY(QFile::link(dir + "/" + link[1], dir + "/" + link[0]));
      } else {
        const qsizetype equals = entry.indexOf('=');
        QFile file(dir + "/" + entry.left(equals));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(entry.mid(equals + 1).toLatin1());
      }
    }
    const auto unlock = qScopeGuard([&] { ::chmod((dir + "/locked").toUtf8().constData(), 0755); });
    QStringList paths;
    for (const QString& name : given) paths << (name == "." ? dir : dir + "/" + name);
    const auto expand = [&](QString text) {
      return text.replace("%dir", dir).replace("%name", QDir(dir).dirName()).replace("%cause", cause);
    };

    Shown shown;
    ModalWatcher watcher;
    Details details;
    watcher.Then(Answer("Да"));
    watcher.Then(ReadDetails(details));
    Drop(shown.form, paths);

    QCOMPARE(watcher.seen.value(0), expand(question));
    QCOMPARE(watcher.seen.value(1), expand(summary));
    QCOMPARE(watcher.seen.size(), 2);
    QStringList lines;
    for (const QString& line : list) lines << expand(line);
    QCOMPARE(details.shownBefore, QString("hidden"));
    QCOMPARE(details.button, Utf8("Подробнее… / Скрыть подробности"));
    const QStringList heard = details.heard.split(" | ");
    QCOMPARE(heard.mid(0, 3).join(" | "), Utf8("Результат по каждому файлу | text | read-only"));
    QCOMPARE(Sorted(heard.mid(3).join(" | ").split('\n')), Sorted(lines));
    QCOMPARE(Sorted(details.copied.split('\n')), Sorted(lines));
    QCOMPARE(shown.form.Edit1->text(), QString());
    VerifyIdle(shown.form);
  }

  // The summary's box with its list open, on a laptop's screen at 96 dpi and
  // at 144 (CTest runs it at both): on the screen, its button wide enough
  // for either name, the list's long paths wrapped rather than cut off.
  void summaryFits() {
    const TempFolder folder;
    const QString deep = Path(folder) + "/" + QString(60, 'd') + "/" + QString(60, 'e');
    QVERIFY(QDir().mkpath(deep));
    for (int i = 0; i < 30; ++i) {
      QFile file(deep + QString("/%1%2.txt").arg(QString(40, 'f')).arg(i));
      QVERIFY(file.open(QIODevice::WriteOnly) && file.write("abcdefgh") == 8);
    }
    Shown shown;
    ModalWatcher watcher;
    watcher.Then(Answer("Да"));
    QStringList faults;
    watcher.Then([&faults](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      const auto closer = qScopeGuard([box] { QTest::mouseClick(box->defaultButton(), Qt::LeftButton); });
      QAbstractButton* more = nullptr;
      for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::ActionRole) more = button;
      }
      QTest::mouseClick(more, Qt::LeftButton);
      QCoreApplication::processEvents();
      auto* list = box->findChild<QTextEdit*>();
      QTRY_VERIFY(list->isVisible());
      QCoreApplication::processEvents();
      const QRect area = box->screen()->availableGeometry();
      if (!area.contains(box->frameGeometry())) faults << "the box off the screen";
      for (const QString& name : {Utf8("Подробнее…"), Utf8("Скрыть подробности")}) {
        if (more->fontMetrics().horizontalAdvance(name) > more->contentsRect().width())
          faults << name + " wider than its button";
      }
      if (list->horizontalScrollBar()->maximum() > 0) faults << "the list scrolls sideways";
      if (list->viewport()->width() < 200) faults << "the list too narrow to read";
    });
    Drop(shown.form, {Path(folder)});
    QCOMPARE(watcher.seen.size(), 2);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
  }

  // «Нет» converts nothing; the window is as before.
  void declined() {
    const TempFolder folder;
    folder.Write("a.txt", "abcdefgh");
    folder.Write("b.txt", "abcdefgh");
    Shown shown;
    ModalWatcher watcher;
    watcher.Then(Answer("Нет"));
    Drop(shown.form, {Path(folder)});
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(QString::fromStdString(testing_support::ListFolder(folder.Path())), QString("a.txt b.txt"));
    VerifyIdle(shown.form);
  }

  // The window started with several files, as a file manager's "Open with"
  // starts it: one batch.
  void severalArguments() {
    const TempFolder folder;
    const QString a = QString::fromStdString(folder.Write("a.txt", "abcdefgh"));
    const QString b = QString::fromStdString(folder.Write("b.txt", "abcdefgh"));
    Shown shown;
    ModalWatcher watcher;
    watcher.Then(Answer("Да"));
    shown.form.OpenFiles({a, b});
    QCOMPARE(watcher.seen.size(), 2);
    QCOMPARE(watcher.seen.last(),
             Utf8("Ulvar | information | Конвертация закончена.\nКонвертировано: 2 файла | OK,Подробнее…"));
    QVERIFY(QFileInfo::exists(QString::fromStdString(folder.File("a_converted.txt"))));
    QVERIFY(QFileInfo::exists(QString::fromStdString(folder.File("b_converted.txt"))));
  }

  // Ctrl-click of two files in the open dialog, as a user picks them.
  void severalPickedInTheDialog() {
    const TempFolder folder;
    folder.Write("a.txt", "abcdefgh");
    folder.Write("b.txt", "abcdefgh");
    folder.Write("c.txt", "abcdefgh");
    Shown shown;
    shown.form.Edit1->setText(Path(folder) + "/a.txt");
    ModalWatcher watcher;
    QStringList filters;
    watcher.Then([&filters](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      QVERIFY(dialog != nullptr);
      auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo");
      for (int i = 0; i < combo->count(); ++i) filters << combo->itemText(i);
      filters << "chosen: " + combo->currentText();
      auto* view = dialog->findChild<QListView*>("listView");
      QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 3);
      QApplication::setActiveWindow(dialog);
      const auto place = [view](const QString& name) {
        const QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
          const QModelIndex index = model->index(row, 0, view->rootIndex());
          if (index.data().toString() == name) return view->visualRect(index).center();
        }
        return QPoint(-1, -1);
      };
      QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, place("a.txt"));
      QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, place("c.txt"));
      static_cast<QDialog*>(dialog)->accept();
    });
    watcher.Then(Answer("Да"));
    QTest::mouseClick(shown.form.Button1, Qt::LeftButton);
    QCOMPARE(filters, (QStringList{Utf8("Текстовые"), Utf8("Все файлы"), Utf8("chosen: Текстовые")}));
    QCOMPARE(watcher.seen.value(0), Utf8("Ulvar | question | Конвертировать 2 файла из папки «%1»? | Да,Нет")
                                        .arg(QDir(Path(folder)).dirName()));
    QCOMPARE(QString::fromStdString(testing_support::ListFolder(folder.Path())),
             QString("a.txt a_converted.txt b.txt c.txt c_converted.txt"));
  }

  // Esc, then «Да»: the file in hand ends whole, the rest are not touched,
  // and the summary says so. The third file's conversion waits until the
  // question is answered, so that the stop comes midway however fast the
  // disk is. Closing the window asks the same, and closes it after the
  // summary.
  void stopMidway_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("stop");
    QTest::newRow("Esc, Да") << "Esc" << true;
    QTest::newRow("Esc, Нет") << "Esc" << false;
    QTest::newRow("closing, Да") << "close" << true;
  }
  void stopMidway() {
    QFETCH(QString, how);
    QFETCH(bool, stop);
    const TempFolder folder;
    const QByteArray text(600, 'x');
    for (int i = 0; i < 10; ++i) folder.Write("t" + std::to_string(i) + ".txt", text.toStdString());
    Shown shown;
    ui::TForm1& form = shown.form;
    std::atomic<int> turns{0};
    std::atomic<bool> waiting{false};
    std::atomic<bool> answered{false};
    form.BatchConversion = [&](const std::string& path, engine::TextBuffer& buffer, engine::ConversionView& view) {
      if (++turns == 3) {
        waiting = true;
        for (int i = 0; i < 1000 && !answered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return engine::DraftConversion(path, buffer, view);
    };
    ModalWatcher watcher;
    QString gaugeAtQuestion;
    watcher.Then(Answer("Да"));
    watcher.Then([&](QWidget* modal) {
      gaugeAtQuestion = form.progressbar->Text();
      Answer(stop ? "Да" : "Нет")(modal);
      answered = true;
    });
    QTimer asker;
    asker.callOnTimeout([&] {
      if (!waiting || QApplication::activeModalWidget() != nullptr) return;
      asker.stop();
      if (how == "Esc") {
        QTest::keyClick(&form, Qt::Key_Escape);
      } else {
        form.close();
      }
    });
    asker.start(5);
    Drop(form, {Path(folder)});

    QCOMPARE(watcher.seen.size(), 3);
    QCOMPARE(watcher.seen[1], Utf8("Ulvar | question | Остановить конвертацию?\nФайл, который сейчас конвертируется, "
                                   "будет дописан; остальные не будут тронуты. | Да,Нет"));
    // Two of ten files done when the third's turn began.
    QCOMPARE(gaugeAtQuestion, QString("20%"));
    const QString expected =
        stop ? Utf8("Ulvar | warning | Конвертация остановлена.\nКонвертировано: 3 файла\n"
                    "Не обработано, конвертация остановлена: 7 файлов | OK,Подробнее…")
             : Utf8("Ulvar | information | Конвертация закончена.\nКонвертировано: 10 файлов | OK,Подробнее…");
    QCOMPARE(watcher.seen[2], expected);
    // Every output named is whole; nothing else is left.
    const int converted = stop ? 3 : 10;
    QStringList names;
    for (int i = 0; i < 10; ++i) {
      names << QString("t%1.txt").arg(i);
      if (i < converted) {
        names << QString("t%1_converted.txt").arg(i);
        const std::string output = folder.File("t" + std::to_string(i) + "_converted.txt");
        QCOMPARE(QByteArray::fromStdString(testing_support::ReadBytes(output)), text + "  \r\n");
      }
    }
    names.sort();
    QCOMPARE(QString::fromStdString(testing_support::ListFolder(folder.Path())), names.join(' '));
    QCOMPARE(form.isVisible(), how != "close");
  }

  // The window answers while a batch runs: on a quiet disk no turn of its
  // event loop waits more than 100 ms for the next, and the gauge moves.
  void answersWhileItRuns() {
    const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray tmp = qgetenv("TMPDIR");
    if (QStorageInfo(QStringLiteral("/dev/shm")).fileSystemType() == "tmpfs") qputenv("TMPDIR", "/dev/shm");
    const auto restore = qScopeGuard([&] {
      if (hadTmp) {
        qputenv("TMPDIR", tmp);
      } else {
        qunsetenv("TMPDIR");
      }
    });
    const TempFolder folder;
    const std::string text(4096, 'x');
    for (int i = 0; i < 1000; ++i) folder.Write("t" + std::to_string(1000 + i) + ".txt", text);
    Shown shown;
    ui::TForm1& form = shown.form;
    ModalWatcher watcher;
    watcher.Then(Answer("Да"));

    // Each turn of the loop while the batch runs, no box being up.
    QElapsedTimer clock;
    clock.start();
    qint64 last = -1;
    qint64 longest = 0;
    int turns = 0;
    QSet<QString> gauge;
    QTimer turn;
    turn.callOnTimeout([&] {
      const bool running = !form.Button2->isEnabled() && form.progressbar->MaxValue() == 1000 &&
                           QApplication::activeModalWidget() == nullptr;
      const qint64 now = clock.elapsed();
      if (running && last >= 0) longest = std::max(longest, now - last);
      last = running ? now : -1;
      if (running) {
        ++turns;
        // What a screen reader reads of it: the files done of all.
        QAccessibleValueInterface* value =
            QAccessible::queryAccessibleInterface(form.progressbar)->valueInterface();
        gauge << QString("%1 of %2 files, %3")
                     .arg(value->currentValue().toInt())
                     .arg(value->maximumValue().toInt())
                     .arg(form.progressbar->Text());
      }
    });
    turn.start(1);
    Drop(form, {Path(folder)});

    QCOMPARE(watcher.seen.size(), 2);
    QVERIFY2(watcher.seen.last().contains(Utf8("Конвертировано: 1000 файлов")), qPrintable(watcher.seen.last()));
    QVERIFY2(longest <= 100, qPrintable(QString("a gap of %1 ms in %2 turns").arg(longest).arg(turns)));
    qInfo("the longest wait between two turns: %lld ms, in %d turns", longest, turns);
    QVERIFY2(gauge.size() > 2, qPrintable(QStringList(gauge.values()).join(", ")));
    for (const QString& seen : gauge) {
      const QStringList parts = seen.split(' ');
      QCOMPARE(parts[2], QString("1000"));
      QCOMPARE(parts[4], QString("%1%").arg(parts[0].toInt() / 10));
    }
  }

  // Finding the files of a folder of 100,000 does not freeze the window: it
  // answers within 100 ms throughout, says that it is finding them (here as
  // soon as it begins, rather than after 0.3 s), and then asks about all of
  // them.
  void findsManyFilesAnswering() {
    if (QStorageInfo(QStringLiteral("/dev/shm")).fileSystemType() != "tmpfs") QSKIP("no tmpfs at /dev/shm");
    const QString dir = QDir("/dev/shm").filePath(QString("ulvar-find-%1").arg(QCoreApplication::applicationPid()));
    QVERIFY(QDir().mkpath(dir));
    const auto remove = qScopeGuard([&dir] { QDir(dir).removeRecursively(); });
    for (int i = 0; i < 100000; ++i) {
      const std::string name = (dir + QString("/f%1.txt").arg(i, 6, 10, QChar('0'))).toStdString();
      std::FILE* file = std::fopen(name.c_str(), "w");
      QVERIFY(file != nullptr);
      std::fclose(file);
    }
    Shown shown;
    ui::TForm1& form = shown.form;
    form.FindingNoteAfterMs = 0;
    ModalWatcher watcher;
    QString finding;
    // The note that the files are being found is modal too, and answered
    // by nothing; «Нет» is for the question.
    std::function<void(QWidget*)> answer = [&](QWidget* modal) {
      if (auto* note = qobject_cast<QProgressDialog*>(modal)) {
        finding = note->labelText();
        watcher.Then(answer);
        return;
      }
      Answer("Нет")(modal);
    };
    watcher.Then(answer);
    QElapsedTimer clock;
    clock.start();
    qint64 last = -1;
    qint64 longest = 0;
    QTimer turn;
    turn.callOnTimeout([&] {
      const bool finding = !form.Button2->isEnabled() &&
                           qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) == nullptr;
      const qint64 now = clock.elapsed();
      if (finding && last >= 0) longest = std::max(longest, now - last);
      last = finding ? now : -1;
    });
    turn.start(1);
    const qint64 start = clock.elapsed();
    Drop(form, {dir});
    const qint64 took = clock.elapsed() - start;

    QCOMPARE(watcher.seen, QStringList{Utf8("Ulvar | question | Конвертировать 100000 файлов из папки «%1»? | Да,Нет")
                                           .arg(QDir(dir).dirName())});
    QVERIFY2(longest <= 100, qPrintable(QString("a gap of %1 ms").arg(longest)));
    QCOMPARE(finding, Utf8("Идёт поиск файлов для конвертации…"));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);  // the note gone
    qInfo("found in %lld ms, the longest wait between two turns %lld ms", took, longest);
    VerifyIdle(form);
  }

  // Nothing starts a second run while a batch is under way: a drop is
  // refused, and the buttons are disabled.
  void noSecondRun() {
    const TempFolder folder;
    for (int i = 0; i < 3; ++i) folder.Write("t" + std::to_string(i) + ".txt", "abcdefgh");
    const QString other = QString::fromStdString(folder.Write("other.dat", "abcdefgh"));
    Shown shown;
    ui::TForm1& form = shown.form;
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    form.BatchConversion = [&](const std::string& path, engine::TextBuffer& buffer, engine::ConversionView& view) {
      started = true;
      for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return engine::DraftConversion(path, buffer, view);
    };
    ModalWatcher watcher;
    watcher.Then(Answer("Да"));
    QString refused;
    QTimer during;
    during.callOnTimeout([&] {
      if (!started || QApplication::activeModalWidget() != nullptr) return;
      during.stop();
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile(other)});
      QDragEnterEvent enter(form.Label1->geometry().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&form, &enter);
      refused = QString("drop %1, Button1 %2, Button2 %3")
                    .arg(enter.isAccepted() ? "taken" : "refused", form.Button1->isEnabled() ? "on" : "off",
                         form.Button2->isEnabled() ? "on" : "off");
      release = true;
    });
    during.start(5);
    Drop(form, {Path(folder) + "/t0.txt", Path(folder) + "/t1.txt", Path(folder) + "/t2.txt"});
    QCOMPARE(refused, QString("drop refused, Button1 off, Button2 off"));
    QCOMPARE(watcher.seen.size(), 2);
    QVERIFY(!QFileInfo::exists(Path(folder) + "/other_converted.dat"));
  }
};

}  // namespace

QTEST_MAIN(BatchWindowTest)
#include "batch_window_test.moc"
