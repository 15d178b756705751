/*
 * Tests the main window, TForm1, from the outside: its starting state, the places, fonts and
 * colours of its controls, tab order, logo, the order in which the busy state takes effect,
 * conversions run by typing a path and clicking Button2, the file dialog, closing during a run and
 * the program's exit code. Each slot builds its own window and, where it needs files, its own
 * TempFolder. ModalWatcher records each box as its title, icon, text and buttons joined by " | ",
 * and the expected strings are written in that shape. The click returns only after the run, so
 * checks that follow see its outcome.
 */
#include "ui/unit1.h"

#include <cerrno>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <QtTest>
#include <QtWidgets>

#include "tests/support/temp_folder.h"
#include "tests/ui/modal_watcher.h"
#include "ui/application.h"
#include "ui/gauge.h"
#include "ui/jpeg_image.h"

using testing_support::ModalWatcher;
using testing_support::TempFolder;

namespace {

// 118 letters: joined with the CR LF the run adds, 120 characters, so the run
// reports 42 and 83 and handles events twice.
const QByteArray LongAscii(118, 'a');

// Builds a QString from the UTF-8 bytes of a literal; used wherever expected text holds Cyrillic
// or Greek letters.
QString Utf8(const char* text) { return QString::fromUtf8(text); }

// Counts only a pointer the widget sets itself: without WA_SetCursor it merely shows its parent's,
// and the widget is not reported as busy.
bool HasBusyPointer(const QWidget* widget) {
  return widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::WaitCursor;
}

// Writes down the busy state's effects on the window as they happen: a
// control enabled or disabled, a pointer set, the gauge drawn.
class EffectLog : public QObject {
 public:
  // One line per effect, in the order the events arrive; tests clear it between the steps they
  // check.
  QStringList entries;

  // Every event of the widget passes through eventFilter before the widget gets it.
  void Watch(QWidget* widget) { widget->installEventFilter(this); }

 protected:
  // Always returns false, so each event still reaches its widget; the log only watches.
  bool eventFilter(QObject* object, QEvent* event) override {
    // Only widgets are ever given to Watch, so the cast holds.
    auto* widget = static_cast<QWidget*>(object);
    switch (event->type()) {
      case QEvent::EnabledChange:
        // Sent after the change, so isEnabled already gives the new state.
        entries << object->objectName() + (widget->isEnabled() ? " enabled" : " disabled");
        break;
      case QEvent::CursorChange: {
        // A top-level window hears of its new pointer twice, once through its
        // native window; one setting is one effect.
        const QString entry = object->objectName() + (HasBusyPointer(widget) ? " busy pointer" : " normal pointer");
        if (entries.isEmpty() || entries.last() != entry) entries << entry;
        break;
      }
      case QEvent::Paint:
        // The text is read at paint time, so an entry shows the value that reached the screen, not
        // merely the value that was set.
        if (auto* gauge = qobject_cast<ui::TGauge*>(object)) entries << "progressbar draws " + gauge->Text();
        break;
      default:
        break;
    }
    return false;
  }
};

class Unit1Test : public QObject {
  Q_OBJECT

 private:
  // A shown, active Form1 for one test.
  struct Shown {
    ui::TForm1 form;
    // Activating the window is what puts keyboard focus into it, which focus and Tab checks depend
    // on.
    Shown() {
      form.show();
      QApplication::setActiveWindow(&form);
    }
  };

  // Types as a keyboard would; QTest::keyClicks knows ASCII only.
  static void Type(QWidget* widget, const QString& text) {
    // Characters below 0x80 go through keyClick; any other is sent as a press and a release
    // carrying only its text, which a line edit inserts as it is.
    for (const QChar c : text) {
      if (c.unicode() < 0x80) {
        QTest::keyClick(widget, c.toLatin1());
      } else {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
      }
    }
  }

  // Clearing first makes the typed path replace any earlier text rather than extend it.
  static void TypeAndConvert(ui::TForm1& form, const QString& path) {
    form.Edit1->clear();
    Type(form.Edit1, path);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
  }

  // Idle means both buttons enabled, the gauge back at 0% and no widget with its own wait pointer;
  // Memo1, hidden, is not checked.
  static void VerifyIdle(ui::TForm1& form) {
    QVERIFY(form.Button1->isEnabled());
    QVERIFY(form.Button2->isEnabled());
    QCOMPARE(form.progressbar->Text(), QString("0%"));
    for (QWidget* widget : std::initializer_list<QWidget*>{&form, form.progressbar, form.Button1, form.Button2,
                                                           form.Label1, form.Image1, form.Edit1}) {
      QVERIFY2(!HasBusyPointer(widget), qPrintable(widget->objectName()));
    }
  }

 private slots:
  // Set once, before any window is built, so every window takes the title.
  void initTestCase() { ui::SetApplicationTitle(ui::ApplicationTitle); }

  void startState() {
    Shown shown;
    ui::TForm1& form = shown.form;
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(form.windowTitle(), Utf8("Конвертор текста v2.0"));
    // Place and size are fixed, and equal minimum and maximum sizes keep the window from being
    // resized.
    QCOMPARE(form.pos(), QPoint(159, 222));
    QCOMPARE(form.size(), QSize(287, 139));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
    // Point (2, 137) lies outside every control's place, so it shows the window's own background.
    QCOMPARE(form.grab().toImage().pixel(2, 137), qRgb(255, 255, 255));
    QCOMPARE(form.windowIcon().availableSizes(), QList<QSize>{QSize(16, 16)});

    QCOMPARE(form.Edit1->text(), QString());
    QCOMPARE(QApplication::focusWidget(), form.Edit1);
    QCOMPARE(form.progressbar->Text(), QString("0%"));
    QCOMPARE(form.Label1->text(), Utf8("Выберите текстовый файл:"));
    QCOMPARE(form.Button1->text(), Utf8(".."));
    QCOMPARE(form.Button2->text(), Utf8("Конвертировать"));
    // Memo1 has a place but stays hidden.
    QVERIFY(!form.Memo1->isVisible());
    VerifyIdle(form);
  }

  void controlPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::newRow("Image1") << "Image1" << QRect(12, 67, 105, 34);
    QTest::newRow("progressbar") << "progressbar" << QRect(8, 112, 273, 20);
    QTest::newRow("Edit1") << "Edit1" << QRect(8, 32, 241, 24);
    QTest::newRow("Button1") << "Button1" << QRect(258, 32, 23, 23);
    QTest::newRow("Button2") << "Button2" << QRect(144, 66, 137, 33);
    QTest::newRow("Memo1") << "Memo1" << QRect(232, 8, 17, 17);
  }
  void controlPlaces() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    // Never shown: the places are set when the window is built.
    ui::TForm1 form;
    QCOMPARE(form.findChild<QWidget*>(name)->geometry(), place);
  }

  // Label1 sizes itself to its text; with a face of other widths it would run
  // into the field below it or off the window.
  void visibleControlsFitAndDoNotOverlap() {
    Shown shown;
    // Only the label's top-left corner is fixed; its size follows its text and font.
    QCOMPARE(shown.form.Label1->pos(), QPoint(8, 10));
    const QList<QWidget*> controls = {shown.form.Label1, shown.form.Image1, shown.form.progressbar,
                                      shown.form.Edit1,  shown.form.Button1, shown.form.Button2};
    for (QWidget* control : controls) {
      QVERIFY2(shown.form.rect().contains(control->geometry()), qPrintable(control->objectName()));
      // Each pair is checked twice, once in each order, so the message names whichever control
      // comes first.
      for (QWidget* other : controls) {
        if (other != control)
          QVERIFY2(!control->geometry().intersects(other->geometry()),
                   qPrintable(control->objectName() + " and " + other->objectName()));
      }
    }
  }

  void fonts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    QTest::newRow("window default") << "Form1" << 11 << false;
    QTest::newRow("gauge, the window's") << "progressbar" << 11 << false;
    QTest::newRow("Label1") << "Label1" << 13 << true;
    QTest::newRow("Edit1") << "Edit1" << 13 << true;
    QTest::newRow("Button1") << "Button1" << 16 << true;
    QTest::newRow("Button2") << "Button2" << 16 << true;
  }
  void fonts() {
    QFETCH(QString, name);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    ui::TForm1 form;
    // The window itself is named "Form1"; the other controls are found by object name.
    QWidget* control = name == "Form1" ? &form : form.findChild<QWidget*>(name);
    // QFontInfo gives the face actually matched, not the one asked for.
    const QFontInfo font(control->font());
    // The Windows faces where a machine has them, else Liberation Sans with
    // Arial's widths; never some face of other widths.
    QVERIFY2(QStringList({"Arial", "MS Sans Serif", "Liberation Sans"}).contains(font.family()),
             qPrintable(font.family()));
    QCOMPARE(font.pixelSize(), pixelSize);
    QCOMPARE(font.bold(), bold);
  }

  void textColours() {
    ui::TForm1 form;
    QCOMPARE(form.Edit1->palette().color(QPalette::Text), QColor(0, 0, 128));
    QCOMPARE(form.Button2->palette().color(QPalette::ButtonText), QColor(0, 0, 0));
    // Disabled during a run, it must look it.
    QVERIFY(form.Button2->palette().color(QPalette::Disabled, QPalette::ButtonText) != QColor(0, 0, 0));
    QCOMPARE(form.progressbar->ForeColor(), QColor(0, 0, 128));
    QCOMPARE(form.progressbar->BackColor(), QColor(255, 255, 255));
  }

  void tabOrder() {
    Shown shown;
    QVERIFY(QTest::qWaitForWindowActive(&shown.form));
    QStringList order{QApplication::focusWidget()->objectName()};
    // Three Tabs from Edit1 must come back to Edit1, so exactly Edit1, Button1 and Button2 take
    // focus.
    for (int i = 0; i < 3; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, (QStringList{"Edit1", "Button1", "Button2", "Edit1"}));
  }

  void logoShownAtNaturalSize() {
    Shown shown;
    ui::TForm1& form = shown.form;
    QFile file(":/logo.jpg");
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Both images go to RGB32 so the comparison below turns on the pixels alone.
    const QImage logo = ui::DecodeJpeg(file.readAll()).image.convertToFormat(QImage::Format_RGB32);
    QCOMPARE(logo.size(), QSize(105, 34));
    QCOMPARE(form.Image1->geometry(), QRect(12, 67, 105, 34));
    const QImage window = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The logo must appear pixel for pixel at its natural size, unscaled, in Image1's place.
    QCOMPARE(window.copy(12, 67, 105, 34), logo);
  }

  void busyStateOrderOfEffects() {
    Shown shown;
    ui::TForm1& form = shown.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    EffectLog log;
    for (QWidget* widget : std::initializer_list<QWidget*>{&form, form.progressbar, form.Button1, form.Button2,
                                                           form.Label1, form.Image1, form.Edit1, form.Memo1}) {
      log.Watch(widget);
    }

    // Buttons are disabled first, then pointers are set, the gauge's before the window's; Memo1
    // gets none, and Edit1 stays enabled and editable.
    form.BeginBusy();
    QCOMPARE(log.entries, (QStringList{"Button1 disabled", "Button2 disabled", "progressbar busy pointer",
                                       "Form1 busy pointer", "Button1 busy pointer", "Button2 busy pointer",
                                       "Label1 busy pointer", "Image1 busy pointer", "Edit1 busy pointer"}));
    QVERIFY(form.Edit1->isEnabled());
    QVERIFY(!form.Edit1->isReadOnly());

    log.entries.clear();
    form.BeginBusy();
    QCOMPARE(log.entries, QStringList());  // nothing set twice

    // While busy, a progress report gives exactly one repaint of the gauge.
    form.SetProgress(83);
    QCOMPARE(log.entries, QStringList{"progressbar draws 83%"});

    log.entries.clear();
    // EndBusy undoes the same steps in the same order, and the gauge repaints at 0% before the
    // window's pointer is restored.
    form.EndBusy();
    QCOMPARE(log.entries, (QStringList{"Button1 enabled", "Button2 enabled", "progressbar normal pointer",
                                       "progressbar draws 0%", "Form1 normal pointer", "Button1 normal pointer",
                                       "Button2 normal pointer", "Label1 normal pointer", "Image1 normal pointer",
                                       "Edit1 normal pointer"}));
    // Edit1 gets back its own text pointer, not the window's arrow.
    QCOMPARE(form.Edit1->cursor().shape(), Qt::IBeamCursor);
    VerifyIdle(form);

    log.entries.clear();
    // Ending when already idle causes no effect.
    form.EndBusy();
    QCOMPARE(log.entries, QStringList());
  }

  // "before" is empty, "output file" or "output folder"; an empty outputName means no output file
  // may exist afterwards.
  void conversion_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("outputName");
    QTest::addColumn<QByteArray>("output");

    const QString converted = Utf8("Ulvar | information | Файл успешно конвертирован в %dir/book_converted.txt | OK");
    // The expected output of two rows whose inputs come in different encodings.
    const QByteArray privetMir("\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0!  \r\n");
    // The CR LF between the input's two runs of letters comes out as two spaces, and the output
    // ends with two spaces and CR LF.
    QTest::newRow("Windows-1251") << "book.txt" << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2\r\n\xEC\xE8\xF0") << ""
                                  << "%dir/book.txt" << QStringList{converted} << "book_converted.txt"
                                  << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2  \xEC\xE8\xF0  \r\n");
    QTest::newRow("UTF-8 with its mark")
        << "book.txt" << QByteArray("\xEF\xBB\xBF\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82") << ""
        << "%dir/book.txt" << QStringList{converted} << "book_converted.txt"
        << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2  \r\n");
    QTest::newRow("UTF-8 without a mark")
        << "book.txt" << QByteArray("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80!")
        << "" << "%dir/book.txt" << QStringList{converted} << "book_converted.txt" << privetMir;
    QTest::newRow("UTF-16LE") << "book.txt" << QByteArray("\xFF\xFE\x1F\x04\x40\x04\x0A\x00\x41\x00", 10) << ""
                              << "%dir/book.txt" << QStringList{converted} << "book_converted.txt"
                              << QByteArray("\xCF\xF0  A  \r\n");
    QTest::newRow("UTF-16BE") << "book.txt" << QByteArray("\xFE\xFF\x04\x1F\x04\x40\x00\x0D\x00\x41", 10) << ""
                              << "%dir/book.txt" << QStringList{converted} << "book_converted.txt"
                              << QByteArray("\xCF\xF0  A  \r\n");
    QTest::newRow("CP866") << "book.txt" << QByteArray("\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0!\r\n") << ""
                           << "%dir/book.txt" << QStringList{converted} << "book_converted.txt" << privetMir;
    // The plainest case of what a run appends: "abcdefgh" becomes "abcdefgh" followed by two
    // spaces and CR LF.
    QTest::newRow("ASCII") << "book.txt" << QByteArray("abcdefgh") << "" << "%dir/book.txt" << QStringList{converted}
                           << "book_converted.txt" << QByteArray("abcdefgh  \r\n");
    // Rejected outright: an error box and no output file.
    QTest::newRow("KOI8-R, not converted")
        << "book.txt" << QByteArray("\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2! \xEB\xC1\xCB \xC4\xC5\xCC\xC1?") << ""
        << "%dir/book.txt" << QStringList{Utf8("Ошибка | error | Неизвестный формат файла! | OK")} << "" << QByteArray();
    // An empty fileName means nothing is written, so the path does not exist.
    QTest::newRow("missing input") << "" << QByteArray() << "" << "%dir/book.txt"
                                   << QStringList{Utf8("Ошибка | error | Файл %dir/book.txt не найден! | OK")} << ""
                                   << QByteArray();
    // The leading space is kept, both in the lookup and in the message, where "Файл" is followed
    // by two spaces.
    QTest::newRow("typed path used untrimmed")
        << "book.txt" << QByteArray("abcdefgh") << "" << " %dir/book.txt"
        << QStringList{Utf8("Ошибка | error | Файл  %dir/book.txt не найден! | OK")} << "" << QByteArray();
    QTest::newRow("Cyrillic file name")
        << Utf8("книга.txt") << QByteArray("abcdefgh") << "" << Utf8("%dir/книга.txt")
        << QStringList{Utf8("Ulvar | information | Файл успешно конвертирован в %dir/книга_converted.txt | OK")}
        << Utf8("книга_converted.txt") << QByteArray("abcdefgh  \r\n");
    // The path reaches the lookup with the letter turned into '?', as the message shows.
    QTest::newRow("letter Windows-1251 lacks becomes ?")
        << "" << QByteArray() << "" << Utf8("%dir/ä.txt")
        << QStringList{Utf8("Ошибка | error | Файл %dir/?.txt не найден! | OK")} << "" << QByteArray();
    // The file already there keeps its content "old".
    QTest::newRow("output exists, kept")
        << "book.txt" << QByteArray("abcdefgh") << "output file" << "%dir/book.txt"
        << QStringList{Utf8("Ошибка | error | Файл %dir/book_converted.txt уже существует! | OK")}
        << "book_converted.txt" << QByteArray("old");
    // This failure comes in a box with another title and no icon.
    QTest::newRow("output name taken by a folder")
        << "book.txt" << QByteArray("abcdefgh") << "output folder" << "%dir/book.txt"
        << QStringList{Utf8("Ulvar конвертер | no icon | Ошибка: Cannot create file %dir/book_converted.txt | OK")}
        << "" << QByteArray();
  }
  void conversion() {
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(QStringList, boxes);
    QFETCH(QString, outputName);
    QFETCH(QByteArray, output);
    const TempFolder folder;
    const QString dir = QString::fromStdString(folder.Path().string());
    // toStdString gives UTF-8 bytes, so the Cyrillic name is written as the typed path will name
    // it.
    if (!fileName.isEmpty()) folder.Write(fileName.toStdString(), content.toStdString());
    if (before == "output file") folder.Write("book_converted.txt", "old");
    if (before == "output folder") std::filesystem::create_directory(folder.Path() / "book_converted.txt");

    Shown shown;
    ModalWatcher watcher;
    TypeAndConvert(shown.form, typed.replace("%dir", dir));

    QCOMPARE(watcher.seen, boxes.replaceInStrings("%dir", dir));
    if (outputName.isEmpty()) {
      // isFile rather than exists, so that the row with a folder of that name passes too.
      QVERIFY(!QFileInfo(dir + "/book_converted.txt").isFile());
    } else {
      QCOMPARE(QByteArray::fromStdString(testing_support::ReadBytes(folder.File(outputName.toStdString()))), output);
    }
    // Whatever the outcome, the window is idle again once the click returns.
    VerifyIdle(shown.form);
  }

  // Reading a file can fail after it has been opened; the detection then
  // raises an input/output error, which is no stream error and leaves the
  // click handler. The loopback interface's speed is such a file on Linux:
  // a regular file that refuses every read with EINVAL.
  void failureLeavingTheRunGoesToDefaultErrorDisplay() {
    const char* unreadable = "/sys/class/net/lo/speed";
    const int fd = ::open(unreadable, O_RDONLY);
    char byte = 0;
    // Checks first that this system's file really refuses a read with EINVAL; where it does not,
    // the test is skipped.
    const bool refused = fd >= 0 && ::read(fd, &byte, 1) < 0 && errno == EINVAL;
    if (fd >= 0) ::close(fd);
    if (!refused) QSKIP("no file here that refuses reads with EINVAL");

    const TempFolder folder;
    const QString input = QString::fromStdString(folder.Write("book.txt", "abcdefgh"));
    Shown shown;
    ModalWatcher watcher;
    TypeAndConvert(shown.form, unreadable);
    // The error reaches the default display, recognisable by its title, and not the run's own
    // error box.
    QCOMPARE(watcher.seen, QStringList{Utf8("Ulvar конвертер | error | I/O error: Invalid argument. | OK")});
    VerifyIdle(shown.form);

    // The window goes on working.
    TypeAndConvert(shown.form, input);
    // The second run adds exactly one box, so the failure left nothing that changes the next run.
    QCOMPARE(watcher.seen.size(), 2);
    QVERIFY(watcher.seen.last().startsWith("Ulvar | information"));
  }

  void finalBoxComesWhileStillBusy() {
    const TempFolder folder;
    const std::string input = folder.Write("book.txt", LongAscii.toStdString());
    Shown shown;
    ui::TForm1& form = shown.form;
    ModalWatcher watcher;
    QStringList behind;
    // Runs when a box appears and records what the window shows behind it.
    watcher.onBox = [&] {
      behind << form.progressbar->Text() << (form.Button1->isEnabled() ? "Button1 enabled" : "Button1 disabled")
             << (form.Button2->isEnabled() ? "Button2 enabled" : "Button2 disabled")
             << (HasBusyPointer(form.Edit1) ? "busy pointer" : "normal pointer");
    };
    TypeAndConvert(form, QString::fromStdString(input));
    QCOMPARE(watcher.seen.size(), 1);
    // The last report of LongAscii, 83%, is still shown, the buttons are still disabled and the
    // pointer still busy: the busy state ends only after the box is closed.
    QCOMPARE(behind, (QStringList{"83%", "Button1 disabled", "Button2 disabled", "busy pointer"}));
    VerifyIdle(form);
  }

  void openDialog() {
    const TempFolder folder;
    const QString first = QString::fromStdString(folder.Write("first.txt", "abcdefgh"));
    const QString second = QString::fromStdString(folder.Write("second.txt", "abcdefgh"));
    Shown shown;
    ui::TForm1& form = shown.form;
    ModalWatcher watcher;
    QStringList atOpen;
    // A null name cancels the dialog; any other is typed into the name field and accepted. Each
    // opening records the name field and the file type filter.
    const auto answer = [&atOpen](const QString& name) {
      return [&atOpen, name](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        auto* nameField = dialog->findChild<QLineEdit*>("fileNameEdit");
        atOpen << nameField->text() + " | " + dialog->findChild<QComboBox*>("fileTypeCombo")->currentText();
        // isNull, not isEmpty: only QString() cancels.
        if (name.isNull()) {
          dialog->reject();
        } else {
          // As a user types: into the focused field, which drops the
          // selection the dialog started with.
          QApplication::setActiveWindow(dialog);
          nameField->setFocus();
          nameField->setText(name);
          static_cast<QDialog*>(dialog)->accept();
        }
      };
    };

    watcher.Then(answer(first));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.Edit1->text(), first);

    // The next dialog starts at the confirmed path, not at Edit1's text.
    form.Edit1->setText("typed");
    // Cancelling leaves Edit1's text as it is.
    watcher.Then(answer(QString()));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.Edit1->text(), QString("typed"));

    // A name of no existing file is not taken: Edit1 is unchanged, and the check at the end shows
    // no box came.
    watcher.Then(answer(folder.File("missing.txt").c_str()));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.Edit1->text(), QString("typed"));

    watcher.Then(answer(second));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.Edit1->text(), second);

    // The first dialog starts empty; the second and third show first.txt, the last confirmed name,
    // even after Edit1 was set to "typed"; the fourth shows missing.txt, the last name typed into
    // the dialog.
    QCOMPARE(atOpen, (QStringList{Utf8(" | Текстовые"), Utf8("first.txt | Текстовые"),
                                  Utf8("first.txt | Текстовые"), Utf8("missing.txt | Текстовые")}));
    QCOMPARE(watcher.seen, QStringList());  // no message at all
  }

  void closeDuringRunWaitsForFinalBox_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("run ends with the information box")
        << "" << QStringList{Utf8("Ulvar | information | Файл успешно конвертирован в %dir/book_converted.txt | OK")};
    // With a folder in the output's place the run fails, and once closing has been asked for, its
    // box is not shown.
    QTest::newRow("notice after the request closes at once") << "output folder" << QStringList();
  }
  void closeDuringRunWaitsForFinalBox() {
    QFETCH(QString, before);
    QFETCH(QStringList, boxes);
    const TempFolder folder;
    const QString dir = QString::fromStdString(folder.Path().string());
    const std::string input = folder.Write("book.txt", LongAscii.toStdString());
    if (before == "output folder") std::filesystem::create_directory(folder.Path() / "book_converted.txt");
    Shown shown;
    ui::TForm1& form = shown.form;
    form.Edit1->setText(QString::fromStdString(input));
    ModalWatcher watcher;
    bool shownBehindBox = false;
    watcher.onBox = [&] { shownBehindBox = form.isVisible(); };
    bool busyAtClose = false;
    // A zero timer fires only when events are handled, which happens inside the run, so the close
    // is asked for mid-run.
    QTimer::singleShot(0, &form, [&] {
      busyAtClose = !form.Button2->isEnabled();
      form.close();
    });
    QTest::mouseClick(form.Button2, Qt::LeftButton);

    // Proves the close came while the run was busy, not after it.
    QVERIFY(busyAtClose);
    QCOMPARE(watcher.seen, boxes.replaceInStrings("%dir", dir));
    // The window stayed visible behind the box and is hidden only after it.
    if (!boxes.isEmpty()) QVERIFY(shownBehindBox);
    QVERIFY(!form.isVisible());
  }

  // The program's own loop: main() returns what exec() returns.
  void programEnds_data() {
    QTest::addColumn<bool>("duringRun");
    QTest::addColumn<int>("boxes");
    QTest::newRow("closed while idle, at once") << false << 0;
    QTest::newRow("closed during a run, after its box") << true << 1;
  }
  void programEnds() {
    QFETCH(bool, duringRun);
    QFETCH(int, boxes);
    const TempFolder folder;
    const std::string input = folder.Write("book.txt", LongAscii.toStdString());
    ui::TForm1 form;
    form.Edit1->setText(QString::fromStdString(input));
    form.show();
    ModalWatcher watcher;
    QTimer::singleShot(0, &form, [&] {
      if (!duringRun) {
        form.close();
        return;
      }
      // Queued before the run starts and fired while the run handles events.
      QTimer::singleShot(0, &form, &QWidget::close);  // handled inside the run
      // Called directly, with no mouse, from inside the program's own event loop.
      form.Button2Click();
    });
    QTimer watchdog;
    // After ten seconds, exec returns 1, so a hang fails the comparison instead of blocking the
    // test.
    watchdog.callOnTimeout([] { QCoreApplication::exit(1); });
    watchdog.start(10000);
    // Both rows must end with exit code 0, whether the window was closed idle or during a run.
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(watcher.seen.size(), boxes);
  }
};

}  // namespace

// Builds the QApplication the windows need and runs every slot.
QTEST_MAIN(Unit1Test)
#include "unit1_test.moc"
