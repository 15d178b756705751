/*
 * Drives the converter's main window in-process with Qt Test and checks its layout, fonts,
 * colours, busy state, conversion results, open-file dialog, drag and drop, pasted paths, keyboard
 * handling and what accessibility clients are told. Each test builds a fresh window, usually
 * through Shown, which shows and activates it. A ModalWatcher is created before the click or key
 * that opens a box or dialog, and it answers or records every modal the window opens during that
 * call. Expected boxes are written as title, icon kind, text and button captions joined by " | ".
 * Input files live in a TempFolder, and its path replaces the %dir placeholder in expected data
 * just before each comparison. initTestCase runs once before all other slots; it loads the Russian
 * Qt texts and sets the title that later tests compare.
 */
#include "ui/main_window.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <QtTest>
#include <QtWidgets>

#include "tests/support/file_size_limit.h"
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

// Shorthand for every Russian expectation below; it reads the literal's bytes as UTF-8 on purpose
// rather than relying on any default conversion.
QString Utf8(const char* text) { return QString::fromUtf8(text); }

// The box expected whenever a file name holds characters Windows-1251 cannot spell. The conversion
// rows, the drop rows and unspellableNameRefused all share it, so one change of wording moves all
// three.
const QString RefusedName = QString::fromUtf8(
    "Ошибка | error | Имя файла нельзя передать в Windows-1251: в нём есть символы, которых в ней нет | OK");

// Every file and folder under `folder`, by its path there, sorted, each file
// with a digest of its content.
QStringList FilesUnder(const QString& folder) {
  // Entries are relative to `folder` and keep their leading slash. For example, a file
  // config/QtProject.conf under folder "config" becomes "/QtProject.conf <digest>".
  QStringList files;
  // Hidden and System are included so that dot files, such as settings a dialog might drop, show
  // up in the comparison. NoDotAndDotDot keeps "." and ".." from being listed as changes.
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    // A hex SHA-1 digest stands for the content, so any change to a byte changes the entry.
    // Anything that cannot be opened for reading, whether a folder or an unreadable file, is
    // recorded as "folder".
    const QByteArray digest = file.open(QIODevice::ReadOnly)
                                  ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex()
                                  : QByteArray("folder");
    files << path.mid(folder.size()) + " " + QString::fromLatin1(digest);
  }
  // QDirIterator's order is not fixed, so sorting makes two listings of the same tree compare
  // equal.
  files.sort();
  return files;
}

// Lays out the label's text as the label does, wrapped at its width, and
// says whether all of it shows: every line as wide as the label at most, and
// all lines within its height.
QString TextFits(const QLabel& label) {
  // contentsRect leaves out the label's margins, so the text is measured against the room the
  // label actually draws in.
  const QRect room = label.contentsRect();
  QTextLayout layout(label.text(), label.font());
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  qreal widest = 0;
  qreal height = 0;
  layout.beginLayout();
  // Each line is given the label's width. naturalTextWidth still reports the full width of a word
  // that cannot be broken, so a path with no break point reads wider than the room instead of
  // being cut silently.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(room.width());
    widest = std::max(widest, line.naturalTextWidth());
    height += line.height();
  }
  layout.endLayout();
  // Returns a sentence rather than a bool so that a failed QCOMPARE in longPathShownWhole prints
  // the measured and available pixels; "every line fits" is the only success text.
  if (widest > room.width()) return QStringLiteral("a line %1 pixels wide in %2").arg(widest).arg(room.width());
  if (height > room.height()) return QStringLiteral("lines %1 pixels high in %2").arg(height).arg(room.height());
  return QStringLiteral("every line fits");
}

bool HasBusyPointer(const QWidget* widget) {
  // WA_SetCursor is set only when setCursor was called on this very widget. A widget that merely
  // shows its parent's pointer therefore never counts as busy, which is how VerifyIdle tells a
  // pointer that was reset from one that is inherited.
  return widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::WaitCursor;
}

// Writes down the busy state's effects on the window as they happen: a
// control enabled or disabled, a pointer set, the gauge drawn.
class EffectLog : public QObject {
 public:
  QStringList entries;

  // The filter is never removed. The log must be created after the window it watches and destroyed
  // before it, as the order of locals in busyStateOrderOfEffects arranges.
  void Watch(QWidget* widget) { widget->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    // Only Watch installs this filter, and it takes widgets only, so every object seen here is a
    // widget.
    auto* widget = static_cast<QWidget*>(object);
    switch (event->type()) {
      case QEvent::EnabledChange:
        // EnabledChange is delivered after the state has changed, so isEnabled already gives the
        // new state.
        entries << object->objectName() + (widget->isEnabled() ? " enabled" : " disabled");
        break;
      case QEvent::CursorChange: {
        // A top-level window hears of its new pointer twice, once through its
        // native window; one setting is one effect.
        const QString entry = object->objectName() + (HasBusyPointer(widget) ? " busy pointer" : " normal pointer");
        // Comparing only with the last entry collapses the doubled notice of one setting, but it
        // still records the same pointer set again later on another widget.
        if (entries.isEmpty() || entries.last() != entry) entries << entry;
        break;
      }
      case QEvent::Paint:
        // qobject_cast picks the gauge out of all watched widgets, and Text() is read during the
        // draw, so each entry shows the percentage that draw actually painted.
        if (auto* gauge = qobject_cast<ui::TGauge*>(object)) entries << "progressbar draws " + gauge->Text();
        break;
      default:
        break;
    }
    // The filter only watches: returning false lets every event reach its widget unchanged.
    return false;
  }
};

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // Set once in initTestCase. The two dialog-language tests require it to be true whenever the
  // Russian catalogue file exists.
  bool qtTextsInRussian_ = false;

  // A shown, active Form1 for one test.
  struct Shown {
    // Each Shown owns its window, so the window closes and is destroyed when the test's local goes
    // out of scope.
    ui::TForm1 form;
    Shown() {
      form.show();
      // The offscreen platform activates nothing by itself. Without this line the window would
      // never be active, focus would not land and key tests would send keys nowhere.
      QApplication::setActiveWindow(&form);
    }
  };

  // Types as a keyboard would; QTest::keyClicks knows ASCII only.
  static void Type(QWidget* widget, const QString& text) {
    // ASCII goes through keyClick with its character, which fills in both key code and text.
    // Anything else is sent as Key_unknown carrying the character as text, and that text is what
    // QLineEdit inserts.
    for (const QChar c : text) {
      if (c.unicode() < 0x80) {
        QTest::keyClick(widget, c.toLatin1());
      } else {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
      }
    }
  }

  // Answers the open dialog as a user would: confirms `name`, typed into the
  // focused name field (which drops the selection the dialog started with),
  // or cancels when `name` is null. Notes the name field and the filter that
  // the dialog opened with.
  static ModalWatcher::Answer AnswerDialog(const QString& name, QStringList* atOpen = nullptr) {
    // The lambda copies `name` and the pointer, so `atOpen` must outlive the dialog it answers.
    // QVERIFY inside the lambda only returns from the lambda on failure, while still failing the
    // test.
    return [atOpen, name](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      QVERIFY(dialog != nullptr);
      auto* nameField = dialog->findChild<QLineEdit*>("fileNameEdit");
      if (atOpen != nullptr)
        *atOpen << nameField->text() + " | " + dialog->findChild<QComboBox*>("fileTypeCombo")->currentText();
      // A null QString cancels. An empty but non-null string would instead be typed and confirmed
      // as an empty name.
      if (name.isNull()) {
        dialog->reject();
        return;
      }
      // Focus lands only in the active window, so the dialog is activated before setFocus;
      // otherwise the name field would stay unfocused and the preselected text would be kept.
      QApplication::setActiveWindow(dialog);
      nameField->setFocus();
      nameField->setText(name);
      // accept is virtual, so the call still reaches QFileDialog's own accept, which takes the
      // name from the field just filled in.
      static_cast<QDialog*>(dialog)->accept();
    };
  }

  // The field is cleared first so the path does not add to earlier text. The tests check results
  // as soon as the click returns, so the whole run, its boxes included, happens inside this click.
  static void TypeAndConvert(ui::TForm1& form, const QString& path) {
    form.Edit1->clear();
    Type(form.Edit1, path);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
  }

  // Called after every run to prove that the busy state is fully undone: both buttons usable
  // again, the gauge back at 0%, and no control left with its own busy pointer. Memo1 is left out
  // because it is never shown.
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
  void initTestCase() {
    // The result is kept rather than checked here, so machines without Qt's Russian catalogue can
    // still run every test that does not open the dialog.
    qtTextsInRussian_ = ui::LoadQtRussianTexts();
    ui::SetApplicationTitle(ui::ApplicationTitle);
  }

  void startState() {
    Shown shown;
    ui::TForm1& form = shown.form;
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(form.windowTitle(), Utf8("Конвертор текста v2.0"));
    // The window opens at a fixed place and size; equal minimum and maximum sizes make it
    // impossible to resize, alongside the missing minimize and maximize buttons.
    QCOMPARE(form.pos(), QPoint(159, 222));
    QCOMPARE(form.size(), QSize(287, 139));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(form.grab().toImage().pixel(2, 137), qRgb(255, 255, 255));
    QList<QSize> iconSizes = form.windowIcon().availableSizes();
    // availableSizes gives no fixed order, so the sizes are sorted by width before comparing with
    // the seven expected ones.
    std::sort(iconSizes.begin(), iconSizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    QCOMPARE(iconSizes, (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));

    QCOMPARE(form.Edit1->text(), QString());
    // Edit1 must hold the focus as soon as the window is active, so the user can type a path
    // straight away.
    QCOMPARE(QApplication::focusWidget(), form.Edit1);
    QCOMPARE(form.progressbar->Text(), QString("0%"));
    QCOMPARE(form.Label1->text(), Utf8("Выберите текстовый файл:"));
    QCOMPARE(form.Button1->text(), Utf8(".."));
    QCOMPARE(form.Button2->text(), Utf8("Конвертировать"));
    // Memo1 exists and has a place, but it is never shown to the user.
    QVERIFY(!form.Memo1->isVisible());
    VerifyIdle(form);
  }

  void controlPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    // Each control's geometry relative to the window; Memo1's place is given even though it stays
    // hidden.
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
    // The window is never shown here, so these places are set when the window is built, not by any
    // layout run at show time.
    ui::TForm1 form;
    QCOMPARE(form.findChild<QWidget*>(name)->geometry(), place);
  }

  // Label1 sizes itself to its text; with a face of other widths it would run
  // into the field below it or off the window.
  void visibleControlsFitAndDoNotOverlap() {
    Shown shown;
    // Only Label1's position is fixed; its size comes from its text and font, which is why the
    // overlap check below is needed.
    QCOMPARE(shown.form.Label1->pos(), QPoint(8, 10));
    const QList<QWidget*> controls = {shown.form.Label1, shown.form.Image1, shown.form.progressbar,
                                      shown.form.Edit1,  shown.form.Button1, shown.form.Button2};
    for (QWidget* control : controls) {
      // Each visible control must lie wholly inside the window, and no two may intersect. Each
      // pair is checked in both orders, which costs nothing and names both controls in the
      // message.
      QVERIFY2(shown.form.rect().contains(control->geometry()), qPrintable(control->objectName()));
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
    // findChild searches children only, so the window itself is picked out by hand.
    QWidget* control = name == "Form1" ? &form : form.findChild<QWidget*>(name);
    // QFontInfo describes the face actually matched, not the one asked for, so the family check
    // catches a silent substitution with other widths.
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
    // Edit1 writes in navy, and Button2 is black in its normal state.
    QCOMPARE(form.Edit1->palette().color(QPalette::Text), QColor(0, 0, 128));
    QCOMPARE(form.Button2->palette().color(QPalette::ButtonText), QColor(0, 0, 0));
    // Disabled during a run, it must look it.
    QVERIFY(form.Button2->palette().color(QPalette::Disabled, QPalette::ButtonText) != QColor(0, 0, 0));
    // The gauge draws its filled part in navy on a white ground, as the gauge test expects for
    // those colours.
    QCOMPARE(form.progressbar->ForeColor(), QColor(0, 0, 128));
    QCOMPARE(form.progressbar->BackColor(), QColor(255, 255, 255));
  }

  void tabOrder() {
    Shown shown;
    QVERIFY(QTest::qWaitForWindowActive(&shown.form));
    // Starting at Edit1, three Tabs must come back to Edit1. That proves the focus cycle holds
    // exactly the field and the two buttons; the label, image and gauge take no focus.
    QStringList order{QApplication::focusWidget()->objectName()};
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
    // Both images are converted to RGB32 because QImage equality also compares formats, and the
    // window grab and the decoded JPEG need not share one.
    const QImage logo = ui::DecodeJpeg(file.readAll()).image.convertToFormat(QImage::Format_RGB32);
    QCOMPARE(logo.size(), QSize(105, 34));
    QCOMPARE(form.Image1->geometry(), QRect(12, 67, 105, 34));
    const QImage window = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Pixel-equal to the decoded logo at 12,67: the picture is shown unscaled and untinted in its
    // 105 by 34 box.
    QCOMPARE(window.copy(12, 67, 105, 34), logo);
  }

  void busyStateOrderOfEffects() {
    Shown shown;
    ui::TForm1& form = shown.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    EffectLog log;
    for (QWidget* widget : std::initializer_list<QWidget*>{&form, form.progressbar, form.Button1, form.Button2,
                                                           form.Label1, form.Image1, form.Edit1, form.Memo1}) {
      // Memo1 is watched as well, so any effect on the hidden memo would show in the log; the
      // expected lists contain none.
      log.Watch(widget);
    }

    form.BeginBusy();
    // Buttons are disabled before any pointer is set, the gauge gets its pointer before the
    // window, and Memo1 gets nothing. Edit1 gets a busy pointer but stays enabled and editable.
    QCOMPARE(log.entries, (QStringList{"Button1 disabled", "Button2 disabled", "progressbar busy pointer",
                                       "Form1 busy pointer", "Button1 busy pointer", "Button2 busy pointer",
                                       "Label1 busy pointer", "Image1 busy pointer", "Edit1 busy pointer"}));
    QVERIFY(form.Edit1->isEnabled());
    QVERIFY(!form.Edit1->isReadOnly());

    log.entries.clear();
    // A second BeginBusy must change nothing, so nested or repeated calls leave the state as it
    // is.
    form.BeginBusy();
    QCOMPARE(log.entries, QStringList());  // nothing set twice

    // The log is compared without handling any events in between, so the gauge draws inside
    // SetProgress itself, not later from the event loop.
    form.SetProgress(83);
    QCOMPARE(log.entries, QStringList{"progressbar draws 83%"});

    log.entries.clear();
    form.EndBusy();
    // Undoing runs in the same order as setting: buttons first, then the gauge's pointer and a
    // redraw at 0%, then the pointers of the window and the other controls.
    QCOMPARE(log.entries, (QStringList{"Button1 enabled", "Button2 enabled", "progressbar normal pointer",
                                       "progressbar draws 0%", "Form1 normal pointer", "Button1 normal pointer",
                                       "Button2 normal pointer", "Label1 normal pointer", "Image1 normal pointer",
                                       "Edit1 normal pointer"}));
    // Edit1 gets its own I-beam back rather than an arrow, so the busy pointer was removed, not
    // just replaced.
    QCOMPARE(form.Edit1->cursor().shape(), Qt::IBeamCursor);
    VerifyIdle(form);

    log.entries.clear();
    // Like BeginBusy, a second EndBusy is a no-op.
    form.EndBusy();
    QCOMPARE(log.entries, QStringList());
  }

  void conversion_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("outputName");
    QTest::addColumn<QByteArray>("output");

    // The expected success box. %dir is replaced by the temporary folder's path in conversion(),
    // as it is in every column below.
    const QString converted = Utf8("Ulvar | information | Файл успешно конвертирован в %dir/book_converted.txt | OK");
    // Expected output shared by two rows whose inputs spell the same text in different encodings.
    const QByteArray privetMir("\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0!  \r\n");
    // Columns are: the input file's name (empty means no input is written), its bytes, an obstacle
    // to create first, the path typed, the boxes expected, the output name (empty means no
    // book_converted.txt may exist) and the output bytes. As the ASCII row shows, output ends with
    // two spaces and CR LF.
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
    // The length is passed because the data holds zero bytes, and a plain C string would stop at
    // the first of them.
    QTest::newRow("UTF-16LE") << "book.txt" << QByteArray("\xFF\xFE\x1F\x04\x40\x04\x0A\x00\x41\x00", 10) << ""
                              << "%dir/book.txt" << QStringList{converted} << "book_converted.txt"
                              << QByteArray("\xCF\xF0  A  \r\n");
    // Same length rule as the UTF-16LE row.
    QTest::newRow("UTF-16BE") << "book.txt" << QByteArray("\xFE\xFF\x04\x1F\x04\x40\x00\x0D\x00\x41", 10) << ""
                              << "%dir/book.txt" << QStringList{converted} << "book_converted.txt"
                              << QByteArray("\xCF\xF0  A  \r\n");
    QTest::newRow("CP866") << "book.txt" << QByteArray("\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0!\r\n") << ""
                           << "%dir/book.txt" << QStringList{converted} << "book_converted.txt" << privetMir;
    QTest::newRow("ASCII") << "book.txt" << QByteArray("abcdefgh") << "" << "%dir/book.txt" << QStringList{converted}
                           << "book_converted.txt" << QByteArray("abcdefgh  \r\n");
    // A refusal says why on its second line; a success whose text lost
    // characters says how many.
    const QString koi8Refused =
        Utf8("Ошибка | error | Неизвестный формат файла!\nФормат KOI-8 программой не поддерживается | OK");
    // A refusal writes no output, so outputName and output stay empty.
    QTest::newRow("KOI8-R, not converted")
        << "book.txt" << QByteArray("\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2! \xEB\xC1\xCB \xC4\xC5\xCC\xC1?") << ""
        << "%dir/book.txt" << QStringList{koi8Refused} << "" << QByteArray();
    // «запись» in KOI8-R, all small: as Windows-1251 it is «ЪБРЙУШ», and
    // nothing tells which.
    QTest::newRow("mostly Latin with a small KOI8-R word, not converted")
        << "book.txt" << QByteArray("// TODO: rename to \xDA\xC1\xD0\xC9\xD3\xD8 before the program exits, then return zero.") << ""
        << "%dir/book.txt"
        << QStringList{Utf8("Ошибка | error | Неизвестный формат файла!\nРусского текста слишком мало, чтобы отличить "
                            "KOI-8 от Windows-1251 | OK")}
        << "" << QByteArray();
    // Three bytes are refused as too small, while the eight-byte ASCII row converts, so the limit
    // lies somewhere between those sizes.
    QTest::newRow("too small, not converted")
        << "book.txt" << QByteArray("abc") << "" << "%dir/book.txt"
        << QStringList{Utf8("Ошибка | error | Неизвестный формат файла!\nОшибка: файл слишком малый! | OK")} << ""
        << QByteArray();
    // The eight-byte length keeps the zero byte in the data; the refusal names that character.
    QTest::newRow("zero byte, not converted")
        << "book.txt" << QByteArray("abc\0efgh", 8) << "" << "%dir/book.txt"
        << QStringList{Utf8("Ошибка | error | Неизвестный формат файла!\nОшибка: невозможный символ #0 | OK")} << ""
        << QByteArray();
    // The counterpart of the KOI8-R row above: the same sentence, with the word encoded so that it
    // reads as Windows-1251, is converted byte for byte.
    QTest::newRow("mostly Latin with a Windows-1251 word")
        << "book.txt" << QByteArray("// TODO: rename to \xE7\xE0\xEF\xE8\xF1\xFC before the program exits, then return zero.") << ""
        << "%dir/book.txt" << QStringList{converted} << "book_converted.txt"
        << QByteArray("// TODO: rename to \xE7\xE0\xEF\xE8\xF1\xFC before the program exits, then return zero.  \r\n");
    // chopped(5) removes " | OK", which is five characters, from the success box, so the count
    // line can join the text before the button caption is put back.
    QTest::newRow("UTF-8, Greek and an emoji replaced")
        << "book.txt" << QByteArray("\xEF\xBB\xBF\xD0\x9F \xCE\xB1\xCE\xB2 \xF0\x9F\x98\x80?") << "" << "%dir/book.txt"
        << QStringList{converted.chopped(5) +
                       Utf8("\nСимволов без соответствия в Windows-1251: 3 (заменены на «?»). | OK")}
        << "book_converted.txt" << QByteArray("\xCF ?? ??  \r\n");
    // A path where no file is says why on its second line.
    QTest::newRow("missing input")
        << "" << QByteArray() << "" << "%dir/book.txt"
        << QStringList{Utf8("Ошибка | error | Файл %dir/book.txt не найден!\nФайла с таким именем в папке нет. | OK")}
        << "" << QByteArray();
    // With an empty field the path inserted into the message is empty, which leaves two spaces
    // between the words around it.
    QTest::newRow("empty field")
        << "" << QByteArray() << "" << ""
        << QStringList{Utf8("Ошибка | error | Файл  не найден!\nВведите путь к файлу или выберите файл кнопкой «..». | OK")}
        << "" << QByteArray();
    // The typed path names the temporary folder itself, which exists but is not a file.
    QTest::newRow("a folder typed")
        << "book.txt" << QByteArray("abcdefgh") << "" << "%dir"
        << QStringList{Utf8("Ошибка | error | Файл %dir не найден!\nЭто имя папки, а не файла. | OK")} << ""
        << QByteArray();
    // The leading space is kept, so the path names no existing folder, and the box quotes it with
    // that space.
    QTest::newRow("typed path of no file, named as typed")
        << "book.txt" << QByteArray("abcdefgh") << "" << " %dir/missing.txt"
        << QStringList{Utf8("Ошибка | error | Файл  %dir/missing.txt не найден!\nПапки, указанной в пути, нет. | OK")}
        << "" << QByteArray();
    // Non-ASCII letters that Windows-1251 does have are accepted in names, and the output name is
    // built from them.
    QTest::newRow("Cyrillic file name")
        << Utf8("книга.txt") << QByteArray("abcdefgh") << "" << Utf8("%dir/книга.txt")
        << QStringList{Utf8("Ulvar | information | Файл успешно конвертирован в %dir/книга_converted.txt | OK")}
        << Utf8("книга_converted.txt") << QByteArray("abcdefgh  \r\n");
    // No input is written: the name is refused before any file is looked for.
    QTest::newRow("letter Windows-1251 lacks, refused")
        << "" << QByteArray() << "" << Utf8("%dir/ä.txt") << QStringList{RefusedName} << "" << QByteArray();
    // An existing output is kept: its "old" content must still be there after the refusal.
    QTest::newRow("output exists, kept")
        << "book.txt" << QByteArray("abcdefgh") << "output file" << "%dir/book.txt"
        << QStringList{Utf8("Ошибка | error | Файл %dir/book_converted.txt уже существует! | OK")}
        << "book_converted.txt" << QByteArray("old");
    // A file or stream failure says its cause on its second line.
    QTest::newRow("output name taken by a folder")
        << "book.txt" << QByteArray("abcdefgh") << "output folder" << "%dir/book.txt"
        << QStringList{Utf8("Ulvar конвертер | no icon | Ошибка: Cannot create file %dir/book_converted.txt\n"
                            "Это имя папки, а не файла. | OK")}
        << "" << QByteArray();
    // With a four-byte write limit the eight input bytes cannot all be written, so the run stops
    // with a stream error and no output remains.
    QTest::newRow("the disk takes no more bytes")
        << "book.txt" << QByteArray("abcdefgh") << "file-size limit" << "%dir/book.txt"
        << QStringList{Utf8("Ulvar конвертер | no icon | Ошибка: Stream write error\n"
                            "Файл слишком велик для этого диска или больше допустимого размера файлов. | OK")}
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
    // Rows with an empty name leave the folder empty, so the typed path names nothing.
    if (!fileName.isEmpty()) folder.Write(fileName.toStdString(), content.toStdString());
    if (before == "output file") folder.Write("book_converted.txt", "old");
    // A folder with the output's name makes creating the output file fail.
    if (before == "output folder") std::filesystem::create_directory(folder.Path() / "book_converted.txt");

    Shown shown;
    ModalWatcher watcher;
    {
      // Writes past 4 bytes fail as on a full disk, while the run is on.
      std::optional<testing_support::FileSizeLimit> limit;
      // The optional ends with its block, so the limit covers only the typing and the run, not the
      // checks that read files afterwards.
      if (before == "file-size limit") limit.emplace(4);
      // replace changes the fetched copy of `typed` in place before it is typed.
      TypeAndConvert(shown.form, typed.replace("%dir", dir));
    }

    // replaceInStrings edits the fetched list and returns it, so the expected boxes get the real
    // path.
    QCOMPARE(watcher.seen, boxes.replaceInStrings("%dir", dir));
    if (outputName.isEmpty()) {
      // isFile is false for a folder, so the row where a folder holds the output name also passes
      // this check.
      QVERIFY(!QFileInfo(dir + "/book_converted.txt").isFile());
    } else {
      QCOMPARE(QByteArray::fromStdString(testing_support::ReadBytes(folder.File(outputName.toStdString()))), output);
    }
    VerifyIdle(shown.form);
  }

  // Reading a file can fail after it has been opened; the detection then
  // raises an input/output error, which is no stream error and leaves the
  // click handler. The loopback interface's speed is such a file on Linux:
  // a regular file that refuses every read with EINVAL.
  void failureLeavingTheRunGoesToDefaultErrorDisplay() {
    // A regular file that opens but refuses every read, so the failure happens after opening, in
    // the middle of the run.
    const char* unreadable = "/sys/class/net/lo/speed";
    const int fd = ::open(unreadable, O_RDONLY);
    char byte = 0;
    // errno is read straight after read and before close, so it still belongs to the failed read.
    const bool refused = fd >= 0 && ::read(fd, &byte, 1) < 0 && errno == EINVAL;
    if (fd >= 0) ::close(fd);
    // Without such a file the scenario cannot be built, so the test is skipped rather than failed.
    if (!refused) QSKIP("no file here that refuses reads with EINVAL");

    const TempFolder folder;
    // Written before the failing run, for the second run that shows the window still works.
    const QString input = QString::fromStdString(folder.Write("book.txt", "abcdefgh"));
    Shown shown;
    ModalWatcher watcher;
    TypeAndConvert(shown.form, unreadable);
    // The host's words, and the cause in Russian under them.
    QCOMPARE(watcher.seen, QStringList{Utf8("Ulvar конвертер | error | I/O error: Invalid argument\n"
                                            "Система сообщила об ошибке с кодом 22. | OK")});
    VerifyIdle(shown.form);

    // The window goes on working.
    TypeAndConvert(shown.form, input);
    // The watcher keeps the earlier box, so two entries mean exactly one new box from the second
    // run.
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
    // onBox runs while the final box is open, so it captures the window's state behind the box.
    watcher.onBox = [&] {
      behind << form.progressbar->Text() << (form.Button1->isEnabled() ? "Button1 enabled" : "Button1 disabled")
             << (form.Button2->isEnabled() ? "Button2 enabled" : "Button2 disabled")
             << (HasBusyPointer(form.Edit1) ? "busy pointer" : "normal pointer");
    };
    TypeAndConvert(form, QString::fromStdString(input));
    QCOMPARE(watcher.seen.size(), 1);
    // The box appears at 83% with both buttons disabled and a busy pointer, so the busy state ends
    // only after the final box is closed; VerifyIdle then checks that it did end.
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
    // Every dialog below records its starting name and filter into `atOpen`.
    const auto answer = [&atOpen](const QString& name) { return AnswerDialog(name, &atOpen); };

    watcher.Then(answer(first));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // A confirmed file goes straight into the field.
    QCOMPARE(form.Edit1->text(), first);

    // The next dialog starts at the confirmed path, not at Edit1's text.
    form.Edit1->setText("typed");
    // A null name cancels the dialog, and the field keeps "typed".
    watcher.Then(answer(QString()));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.Edit1->text(), QString("typed"));

    // A confirmed name with no file behind it leaves the field alone and raises no box.
    watcher.Then(answer(folder.File("missing.txt").c_str()));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.Edit1->text(), QString("typed"));

    watcher.Then(answer(second));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.Edit1->text(), second);

    // The first dialog opens with an empty name; the next two open with first.txt, which was
    // confirmed last, not with "typed". The fourth opens with missing.txt, so the remembered name
    // follows each confirmation even when the field does not.
    QCOMPARE(atOpen, (QStringList{Utf8(" | Текстовые"), Utf8("first.txt | Текстовые"),
                                  Utf8("first.txt | Текстовые"), Utf8("missing.txt | Текстовые")}));
    QCOMPARE(watcher.seen, QStringList());  // no message at all
  }

  // Where ".." opens: in the folder of Edit1's path when it exists, else in
  // that of the name confirmed last (its name in the field), else at home;
  // never merely in the working folder. %dir is a fresh folder holding
  // other/ and last/first.txt; "confirmed" picks last/first.txt beforehand.
  void dialogStartsWhereTheUserIs_data() {
    // confirmed selects whether last/first.txt is picked through the dialog before the field is
    // set to `field`; folder and name are where the dialog must open and what its name field must
    // hold.
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    // When the field's folder differs from the last confirmed one, the name field starts empty.
    QTest::newRow("the field's folder") << true << "%dir/other/book.txt" << "%dir/other" << "";
    // %rel is the temporary folder relative to the working folder, so a relative path is resolved
    // against the working folder.
    QTest::newRow("the field's folder, relative") << true << "%rel/other/book.txt" << "%dir/other" << "";
    QTest::newRow("the field's folder is the last one") << true << "%dir/last/x.txt" << "%dir/last" << "first.txt";
    // The field names a folder that does not exist, so the folder confirmed last is used.
    QTest::newRow("the field's folder missing") << true << "%dir/gone/book.txt" << "%dir/last" << "first.txt";
    QTest::newRow("a bare name in the field") << true << "book.txt" << "%dir/last" << "first.txt";
    // With no folder in the field and nothing confirmed, the dialog opens at home.
    QTest::newRow("nothing confirmed, a bare name") << false << "book.txt" << "%home" << "";
    QTest::newRow("nothing confirmed, an empty field") << false << "" << "%home" << "";
    // A pasted path starts the dialog where it would convert.
    QTest::newRow("the field's path in quotes") << true << "\"%dir/other/book.txt\"" << "%dir/other" << "";
    QTest::newRow("the field's path as a URI") << true << "file://%dir/other/book.txt\n" << "%dir/other" << "";
  }
  void dialogStartsWhereTheUserIs() {
    QFETCH(bool, confirmed);
    QFETCH(QString, field);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    const TempFolder temp;
    // canonicalPath resolves symbolic links in the temporary path, so it compares equal to the
    // dialog's canonical folder below.
    const QString dir = QDir(QString::fromStdString(temp.Path().string())).canonicalPath();
    QVERIFY(QDir(dir).mkpath("other") && QDir(dir).mkpath("last"));
    temp.Write("other/book.txt", "x");
    const QString first = QString::fromStdString(temp.Write("last/first.txt", "x"));
    // Takes its argument by value, so the row data are left as they were.
    const auto expand = [&dir](QString text) {
      return text.replace("%dir", dir)
          .replace("%rel", QDir::current().relativeFilePath(dir))
          .replace("%home", QDir(QDir::homePath()).canonicalPath());
    };
    Shown shown;
    ui::TForm1& form = shown.form;
    ModalWatcher watcher;
    if (confirmed) {
      watcher.Then(AnswerDialog(first));
      QTest::mouseClick(form.Button1, Qt::LeftButton);
      QCOMPARE(form.Edit1->text(), first);
    }
    form.Edit1->setText(expand(field));
    QString startedIn;
    QString startedWith;
    watcher.Then([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      // The dialog's folder is made absolute and canonical the same way as `dir`, so the two
      // strings can be compared.
      startedIn = QDir(dialog->directory().absolutePath()).canonicalPath();
      startedWith = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
      dialog->reject();
    });
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(startedIn, expand(folder));
    QCOMPARE(startedWith, name);
    // Makes sure each expected folder differs from the working folder, so a dialog that merely
    // opened in the working folder cannot pass.
    QVERIFY(QDir::currentPath() != expand(folder));
  }

  void closeDuringRunWaitsForFinalBox_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("run ends with the information box")
        << "" << QStringList{Utf8("Ulvar | information | Файл успешно конвертирован в %dir/book_converted.txt | OK")};
    // When the output name is taken by a folder and the window is closed during the run, no box is
    // recorded at all.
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
    // Records whether the window was still visible when the final box appeared, meaning the close
    // waited for it.
    watcher.onBox = [&] { shownBehindBox = form.isVisible(); };
    bool busyAtClose = false;
    // A zero-time timer fires at the run's first handling of events, so the close request arrives
    // while the run is busy; busyAtClose proves that.
    QTimer::singleShot(0, &form, [&] {
      busyAtClose = !form.Button2->isEnabled();
      form.close();
    });
    QTest::mouseClick(form.Button2, Qt::LeftButton);

    QVERIFY(busyAtClose);
    QCOMPARE(watcher.seen, boxes.replaceInStrings("%dir", dir));
    // Only rows that expect a box say anything about the window's visibility behind it.
    if (!boxes.isEmpty()) QVERIFY(shownBehindBox);
    // Whatever the row, the window ends up closed once the click returns.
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
    // A plain window, not Shown, because this test enters the application's real event loop
    // itself.
    ui::TForm1 form;
    form.Edit1->setText(QString::fromStdString(input));
    form.show();
    ModalWatcher watcher;
    QTimer::singleShot(0, &form, [&] {
      if (!duringRun) {
        form.close();
        return;
      }
      // Queued before the click handler runs, so the close is handled inside the run's own event
      // processing.
      QTimer::singleShot(0, &form, &QWidget::close);  // handled inside the run
      form.Button2Click();
    });
    QTimer watchdog;
    // If the loop never ends, the watchdog makes exec return 1 after ten seconds, failing the
    // comparison instead of hanging the suite.
    watchdog.callOnTimeout([] { QCoreApplication::exit(1); });
    watchdog.start(10000);
    // exec returns 0 once the closed window ends the loop, in both rows.
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(watcher.seen.size(), boxes);
  }

  // The run's second line is a line of the box of its own.
  void secondLineShownBelowTheFirst_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("second");
    QTest::newRow("reason") << QByteArray("\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2! \xEB\xC1\xCB \xC4\xC5\xCC\xC1?")
                            << Utf8("Формат KOI-8 программой не поддерживается");
    QTest::newRow("count") << QByteArray("\xEF\xBB\xBF\xCE\xB1\xCE\xB2\xCE\xB3 ok")
                           << Utf8("Символов без соответствия в Windows-1251: 3 (заменены на «?»).");
    // The plain notice, without an icon, of a stream failure.
    QTest::newRow("cause") << QByteArray("output folder") << Utf8("Это имя папки, а не файла.");
  }
  void secondLineShownBelowTheFirst() {
    QFETCH(QByteArray, content);
    QFETCH(QString, second);
    const TempFolder folder;
    const QString input = QString::fromStdString(folder.Write("book.txt", content.toStdString()));
    // The content "output folder" doubles as a marker: the input then holds those ASCII bytes, and
    // a folder blocks the output.
    if (content == "output folder") std::filesystem::create_directory(folder.Path() / "book_converted.txt");

    Shown shown;
    ModalWatcher watcher;
    QStringList lines;
    int lineHeights = 0;
    watcher.Then([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
      // U+200B characters are removed before splitting, so the lines compare as plain text.
      lines = label->text().remove(QChar(0x200B)).split('\n');
      // Integer division: a label 30 pixels high with 14-pixel line spacing gives 2. At least 2
      // means the box is tall enough to show the second line below the first.
      lineHeights = label->height() / label->fontMetrics().lineSpacing();
      QTest::mouseClick(box->defaultButton(), Qt::LeftButton);
    });
    shown.form.Edit1->setText(input);
    QTest::mouseClick(shown.form.Button2, Qt::LeftButton);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[1], second);
    QVERIFY2(lineHeights >= 2, qPrintable(QString::number(lineHeights)));
  }

  // A name too long to wrap at a space or a slash: the box still shows the
  // whole text, and stays on the screen.
  void longPathShownWhole_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("text");
    QTest::newRow("success box") << "" << Utf8("Файл успешно конвертирован в %out");
    QTest::newRow("failure notice") << "output folder"
                                    << Utf8("Ошибка: Cannot create file %out\nЭто имя папки, а не файла.");
  }
  void longPathShownWhole() {
    QFETCH(QString, before);
    QFETCH(QString, text);
    const TempFolder folder;
    // A 200-character folder name has no space or slash to break at.
    const std::string longName(200, 'n');
    std::filesystem::create_directory(folder.Path() / longName);
    const QString input = QString::fromStdString(folder.Write(longName + "/book.txt", "abcdefgh"));
    const QString output = QString::fromStdString(folder.File(longName + "/book_converted.txt"));
    if (before == "output folder") std::filesystem::create_directory(output.toStdString());
    text.replace("%out", output);
    // Guards the test itself: the expected text must really be long, more than 230 characters.
    QVERIFY(text.size() > 230);

    Shown shown;
    ModalWatcher watcher;
    QStringList shownText;
    watcher.Then([&shownText](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
      // Three entries are recorded: the whole text, TextFits' verdict, and whether the box's frame
      // lies within the screen's available area.
      shownText << label->text().remove(QChar(0x200B)) << TextFits(*label)
                << (box->screen()->availableGeometry().contains(box->frameGeometry()) ? "on the screen"
                                                                                       : "off the screen");
      QTest::mouseClick(box->defaultButton(), Qt::LeftButton);
    });
    shown.form.Edit1->setText(input);
    QTest::mouseClick(shown.form.Button2, Qt::LeftButton);
    QCOMPARE(shownText, (QStringList{text, "every line fits", "on the screen"}));
  }

  // Keys that reach the window during a run, a held Space repeating or the
  // user typing on, go to whatever has the focus then: not to the path.
  void runKeepsPathAndGivesFocusBack_data() {
    QTest::addColumn<QString>("start");
    QTest::newRow("Space on the button") << "Space";
    QTest::newRow("Enter on the button") << "Enter";
    QTest::newRow("click on the button") << "click";
  }
  void runKeepsPathAndGivesFocusBack() {
    QFETCH(QString, start);
    const TempFolder folder;
    const QString input = QString::fromStdString(folder.Write("book.txt", LongAscii.toStdString()));
    Shown shown;
    ui::TForm1& form = shown.form;
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Edit1->setText(input);
    // For keys the button needs the focus first; a mouse click gives it the focus by itself.
    if (start != "click") form.Button2->setFocus(Qt::TabFocusReason);
    ModalWatcher watcher;
    QStringList atBox;
    watcher.onBox = [&] { atBox << form.Edit1->text() << (form.Edit1->hasSelectedText() ? "selected" : "unselected"); };
    bool keysDuringRun = false;
    // Fires during the run. Space and X are sent to the native window, which passes them to
    // whatever control has the focus at that moment, as a held key or typing would.
    QTimer::singleShot(0, &form, [&] {
      keysDuringRun = !form.Button2->isEnabled();
      QTest::keyClick(form.windowHandle(), Qt::Key_Space);
      QTest::keyClick(form.windowHandle(), Qt::Key_X);
    });
    if (start == "Space") {
      QTest::keyClick(form.Button2, Qt::Key_Space);
    } else if (start == "Enter") {
      QTest::keyClick(form.Button2, Qt::Key_Return);
    } else {
      QTest::mouseClick(form.Button2, Qt::LeftButton);
    }
    // The keys must really have arrived while the run was busy, or the test proves nothing.
    QVERIFY(keysDuringRun);
    QCOMPARE(watcher.seen.size(), 1);
    QVERIFY(watcher.seen.first().startsWith("Ulvar | information"));
    // At the time of the box the field still holds the path, unselected, so the stray keys neither
    // replaced nor selected it.
    QCOMPARE(atBox, (QStringList{input, "unselected"}));
    QCOMPARE(form.Edit1->text(), input);
    QVERIFY(!form.Edit1->hasSelectedText());
    // The window's own focus: unlike a window manager, the offscreen
    // platform activates no window again once a box has closed.
    QCOMPARE(form.focusWidget(), form.Button2);
  }

  // A file picked with ".." puts the focus on "Конвертировать", as "Open
  // with" does, so that the next Enter converts it instead of opening the
  // dialog again; a dialog that took nothing leaves the focus on "..".
  void focusAfterDialog_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QStringList>("afterEnter");
    QTest::newRow("a file picked") << "%dir/book.txt" << "Button2"
                                   << QStringList{Utf8("Ulvar | information | Файл успешно конвертирован в "
                                                       "%dir/book_converted.txt | OK")};
    QTest::newRow("cancelled") << QString() << "Button1" << QStringList{"the dialog"};
    QTest::newRow("a missing file") << "%dir/missing.txt" << "Button1" << QStringList{"the dialog"};
  }
  void focusAfterDialog() {
    QFETCH(QString, answer);
    QFETCH(QString, focused);
    QFETCH(QStringList, afterEnter);
    const TempFolder folder;
    const QString dir = QString::fromStdString(folder.Path().string());
    folder.Write("book.txt", "abcdefgh");
    Shown shown;
    ui::TForm1& form = shown.form;
    ModalWatcher watcher;
    // A null answer stays null so AnswerDialog cancels; other answers get the real folder.
    watcher.Then(AnswerDialog(answer.isNull() ? answer : answer.replace("%dir", dir)));
    form.Button1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.Button1, Qt::Key_Return);
    // A confirmed file moves focus to Button2; a cancel or a missing file leaves it on Button1.
    QCOMPARE(form.focusWidget()->objectName(), focused);

    // The second handler answers whatever the next Enter opens: a dialog is recorded and
    // cancelled, and a box is closed with its default button.
    watcher.Then([&watcher](QWidget* modal) {
      // A box is written down by the watcher itself.
      if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        // The watcher itself records only boxes, so a dialog is written down here by hand.
        watcher.seen << "the dialog";
        dialog->reject();
      } else {
        QTest::mouseClick(qobject_cast<QMessageBox*>(modal)->defaultButton(), Qt::LeftButton);
      }
    });
    // Enter on Button2 converts; Enter on Button1 opens the dialog again.
    QTest::keyClick(form.focusWidget(), Qt::Key_Return);
    QCOMPARE(watcher.seen, afterEnter.replaceInStrings("%dir", dir));
  }

  // Enter on the focused ".." opens the dialog, as a click does.
  void enterOnFocusedButtonOpensDialog() {
    Shown shown;
    ModalWatcher watcher;
    QStringList atOpen;
    watcher.Then(AnswerDialog(QString(), &atOpen));
    shown.form.Button1->setFocus(Qt::TabFocusReason);
    // Key_Enter with KeypadModifier is the keypad's key, as distinct from Return.
    QTest::keyClick(shown.form.Button1, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(atOpen.size(), 1);
  }

  void dialogSpeaksRussian() {
    const QString file = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ru.qm";
    // Without the catalogue the dialog stays in English, so the test is skipped rather than
    // failed.
    if (!QFile::exists(file)) QSKIP(qPrintable(file + " is missing: install qt6-translations-l10n"));
    // Once the file exists, the loader must have succeeded.
    QVERIFY(qtTextsInRussian_);
    Shown shown;
    ModalWatcher watcher;
    QStringList texts;
    watcher.Then([&texts](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      texts << dialog->windowTitle() << dialog->findChild<QLabel*>("lookInLabel")->text()
            << dialog->findChild<QLabel*>("fileNameLabel")->text()
            << dialog->findChild<QComboBox*>("fileTypeCombo")->currentText()
            << dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->text();
      dialog->reject();
    });
    QTest::mouseClick(shown.form.Button1, Qt::LeftButton);
    QCOMPARE(texts, (QStringList{Utf8("Открыть"), Utf8("Перейти к:"), Utf8("&Имя файла:"), Utf8("Текстовые"),
                                 Utf8("Отмена")}));
  }

  // The list's type, size and date columns in Russian too, where Qt's own
  // catalogue and locale data leave "Folder", "bytes" and "KiB".
  void dialogListsInRussian() {
    const QString file = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ru.qm";
    if (!QFile::exists(file)) QSKIP(qPrintable(file + " is missing: install qt6-translations-l10n"));
    QVERIFY(qtTextsInRussian_);
    const TempFolder folder;
    const QString dir = QString::fromStdString(folder.Path().string());
    QVERIFY(QDir(dir).mkpath("sub"));
    // Sizes chosen for the Russian plural forms and the unit steps: 5000 / 1024 = 4.88 KiB and
    // 5,000,000 / 1,048,576 = 4.77 MiB, both with a comma as the decimal separator.
    struct {
      const char* name;
      qint64 size;
    } const files[] = {{"b1.txt", 1}, {"b2.txt", 2}, {"b5.txt", 5}, {"b11.txt", 11},
                       {"b21.txt", 21}, {"b22.txt", 22}, {"k.txt", 5000}, {"m.txt", 5'000'000}};
    for (const auto& f : files) folder.Write(f.name, std::string(static_cast<std::size_t>(f.size), 'x'));
    {
      // A fixed modification time gives b1.txt a known date to compare in dd.MM.yyyy HH:mm form.
      QFile dated(dir + "/b1.txt");
      QVERIFY(dated.open(QIODevice::ReadWrite) &&
              dated.setFileTime(QDateTime(QDate(2026, 3, 9), QTime(14, 5)), QFileDevice::FileModificationTime));
    }
    Shown shown;
    shown.form.Edit1->setText(dir + "/b1.txt");
    ModalWatcher watcher;
    QMap<QString, QString> listed;  // name: type | size | date
    watcher.Then([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      // The guard rejects the dialog even when a QTRY below fails and returns early, so the click
      // always returns.
      const auto closer = qScopeGuard([dialog] { dialog->reject(); });
      auto* view = dialog->findChild<QTreeView*>("treeView");
      const QAbstractItemModel* model = view->model();
      const QModelIndex root = view->rootIndex();
      // The dialog's model fills its rows in the background, so the test waits for nine rows:
      // eight files and the folder sub.
      QTRY_COMPARE(model->rowCount(root), 9);
      for (int row = 0; row < model->rowCount(root); ++row) {
        const auto text = [&](int column) { return model->index(row, column, root).data().toString(); };
        // The type column fills in later than the name, so each row is waited on before it is
        // read.
        QTRY_VERIFY(!text(2).isEmpty());
        // Each entry is stored as type | size; only b1.txt adds its date.
        listed[text(0)] = text(2) + " | " + text(1) + (text(0) == "b1.txt" ? " | " + text(3) : QString());
      }
    });
    QTest::mouseClick(shown.form.Button1, Qt::LeftButton);
    // The folder has a Russian type and an empty size.
    QCOMPARE(listed.value("sub"), Utf8("Папка | "));
    QCOMPARE(listed.value("b1.txt").section(" | ", 1), Utf8("1 байт | 09.03.2026 14:05"));
    const QStringList sizes = {listed.value("b2.txt"), listed.value("b5.txt"), listed.value("b11.txt"),
                               listed.value("b21.txt"), listed.value("b22.txt"), listed.value("k.txt"),
                               listed.value("m.txt")};
    QStringList sizeTexts;
    for (const QString& entry : sizes) sizeTexts << entry.section(" | ", 1);
    QCOMPARE(sizeTexts, (QStringList{Utf8("2 байта"), Utf8("5 байт"), Utf8("11 байт"), Utf8("21 байт"),
                                 Utf8("22 байта"), Utf8("4,88 КиБ"), Utf8("4,77 МиБ")}));
  }

  // Qt's dialog would keep its history and last folder in QtProject.conf
  // and read them back at the next start; the tests' configuration folder
  // is a temporary one.
  void dialogReadsAndWritesNoSettings() {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QVERIFY2(!config.isEmpty() && QDir(config).exists(), "CTest gives the tests a temporary XDG_CONFIG_HOME");
    const TempFolder folder;
    const QString book = QString::fromStdString(folder.Write("book.txt", "abcdefgh"));
    const QString planted = QString::fromStdString(folder.Path().string());
    {
      // Plants a history entry where Qt's dialog would read it; its own block closes the settings
      // object, so the file is written before the snapshot.
      QSettings userSettings(config + "/QtProject.conf", QSettings::IniFormat);
      userSettings.setValue("FileDialog/history", QStringList{QUrl::fromLocalFile(planted).toString()});
    }
    // The snapshot lists every file with its digest, so any later write under the configuration
    // folder shows as a difference.
    const QStringList before = FilesUnder(config);

    Shown shown;
    ModalWatcher watcher;
    QStringList history;
    // Handlers given to Then answer successive modals in order: the first records the history and
    // cancels, the second picks the book.
    watcher.Then([&history](QWidget* modal) {
      history = qobject_cast<QFileDialog*>(modal)->history();
      static_cast<QDialog*>(modal)->reject();
    });
    watcher.Then(AnswerDialog(book));
    QTest::mouseClick(shown.form.Button1, Qt::LeftButton);
    QTest::mouseClick(shown.form.Button1, Qt::LeftButton);
    QCOMPARE(shown.form.Edit1->text(), book);

    // Nothing under the configuration folder changed: the dialog wrote no settings.
    QCOMPARE(FilesUnder(config), before);
    // The planted folder is absent from the history: the dialog read no settings either.
    QVERIFY2(!history.contains(planted), qPrintable(history.join(", ")));
    // Removes the planted file so later tests start with a clean configuration folder.
    QFile::remove(config + "/QtProject.conf");
  }

  // A file manager's drop carries a text/uri-list, and the same URLs as
  // plain text for programs that take text.
  void drops_data() {
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("field");
    // A single local file, dropped on the field or on the window, fills the field without
    // converting and raises no box.
    QTest::newRow("local file on the field") << QStringList{"file://%dir/book.txt"} << "Edit1" << QStringList()
                                             << "%dir/book.txt";
    QTest::newRow("local file elsewhere on the window")
        << QStringList{"file://%dir/book.txt"} << "Form1" << QStringList() << "%dir/book.txt";
    // Several files are a batch, asked about first; the field keeps its text.
    QTest::newRow("several files, a batch")
        << QStringList{"file://%dir/book.txt", "file://%dir/other.txt"} << "Form1"
        << QStringList{Utf8("Ulvar | question | Конвертировать 2 файла из папки «%name»? | Да,Нет"),
                       Utf8("Ulvar | information | Конвертация закончена.\nКонвертировано: 2 файла | OK,Подробнее…")}
        << "typed";
    // A missing file in a batch does not stop it: the summary counts one converted and one failed,
    // and gives the reason.
    QTest::newRow("several files, the first missing, a batch")
        << QStringList{"file://%dir/missing.txt", "file://%dir/book.txt"} << "Form1"
        << QStringList{Utf8("Ulvar | question | Конвертировать 2 файла из папки «%name»? | Да,Нет"),
                       Utf8("Ulvar | warning | Конвертация закончена.\nКонвертировано: 1 файл\n"
                            "Не конвертировано из-за ошибки: 1 файл\n  Файла с таким именем в папке нет — 1 файл | OK,Подробнее…")}
        << "typed";
    // One remote address refuses the whole drop before any question is asked.
    QTest::newRow("several files, one of them remote")
        << QStringList{"file://%dir/book.txt", "sftp://host/book.txt"} << "Form1"
        << QStringList{Utf8("Ошибка | error | Адрес sftp://host/book.txt не ведёт к файлу на "
                            "этом компьютере: перетащите файл из его папки. | OK")}
        << "typed";
    QTest::newRow("remote URI") << QStringList{"sftp://host/book.txt"} << "Edit1"
                                << QStringList{Utf8("Ошибка | error | Адрес sftp://host/book.txt не ведёт к файлу на "
                                                    "этом компьютере: перетащите файл из его папки. | OK")}
                                << "typed";
    QTest::newRow("missing file")
        << QStringList{"file://%dir/missing.txt"} << "Form1"
        << QStringList{Utf8("Ошибка | error | Файл %dir/missing.txt не найден!\nФайла с таким именем в папке нет. | OK")}
        << "typed";
    // A dropped folder becomes a batch of its three text files; the Greek-named one fails on its
    // name.
    QTest::newRow("folder, a batch of its texts")
        << QStringList{"file://%dir"} << "Edit1"
        << QStringList{Utf8("Ulvar | question | Конвертировать 3 файла из папки «%name»? | Да,Нет"),
                       Utf8("Ulvar | warning | Конвертация закончена.\nКонвертировано: 2 файла\n"
                            "Не конвертировано из-за ошибки: 1 файл\n  Имя файла нельзя передать в Windows-1251: в нём есть "
                            "символы, которых в ней нет — 1 файл | OK,Подробнее…")}
        << "typed";
    QTest::newRow("name outside Windows-1251")
        << QStringList{Utf8("file://%dir/Ελλάδα.txt")} << "Edit1" << QStringList{RefusedName} << "typed";
  }
  void drops() {
    QFETCH(QStringList, urls);
    QFETCH(QString, target);
    QFETCH(QStringList, boxes);
    QFETCH(QString, field);
    const TempFolder folder;
    const QString dir = QString::fromStdString(folder.Path().string());
    folder.Write("book.txt", "abcdefgh");
    folder.Write("other.txt", "abcdefgh");
    folder.Write("Ελλάδα.txt", "abcdefgh");
    Shown shown;
    ui::TForm1& form = shown.form;
    form.Edit1->setText("typed");
    QMimeData data;
    QList<QUrl> dropped;
    // A copy is made because `url` is a const reference.
    for (const QString& url : urls) dropped << QUrl(QString(url).replace("%dir", dir));
    data.setUrls(dropped);
    // The same URLs are also offered as plain text, one per line, as a file manager's drop does.
    data.setText(urls.join('\n').replace("%dir", dir));
    QWidget* receiver = target == "Edit1" ? static_cast<QWidget*>(form.Edit1) : &form;
    // On the window the drop point is Label1's centre, a spot inside the window where another
    // control sits.
    const QPoint at = target == "Edit1" ? QPoint(5, 5) : form.Label1->geometry().center();
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

    ModalWatcher watcher;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &drop);
    QVERIFY(drop.isAccepted());
    // A move would let the source delete the file once the drop is done.
    QCOMPARE(drop.dropAction(), Qt::CopyAction);  // a move would let the source delete the file
    // The drop is acted on from a queued event after the drop handler returns, so its boxes appear
    // only here.
    QCoreApplication::processEvents();  // the drop is taken once the file manager is free

    // %name is the last part of the temporary folder's path, as the batch question shows it.
    QCOMPARE(watcher.seen, boxes.replaceInStrings("%dir", dir).replaceInStrings("%name", QDir(dir).dirName()));
    QCOMPARE(form.Edit1->text(), field.replace("%dir", dir));
  }

  // What a screen reader reads of each control: its role, its Russian name,
  // and what it says beyond the name.
  void screenReaderSees_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("heard");
    QTest::addColumn<QString>("value");
    QTest::newRow("the window, no filler") << "Form1" << int(QAccessible::Window) << Utf8("Конвертор текста v2.0")
                                           << "";
    QTest::newRow("the label") << "Label1" << int(QAccessible::StaticText) << Utf8("Выберите текстовый файл:") << "";
    QTest::newRow("the field, by its label") << "Edit1" << int(QAccessible::EditableText)
                                             << Utf8("Выберите текстовый файл:") << "%path";
    QTest::newRow("\"..\"") << "Button1" << int(QAccessible::Button) << Utf8("Выбрать файл…") << "";
    QTest::newRow("the convert button") << "Button2" << int(QAccessible::Button) << Utf8("Конвертировать") << "";
    QTest::newRow("the gauge, with its value") << "progressbar" << int(QAccessible::ProgressBar)
                                               << Utf8("Ход конвертации") << "0%";
    QTest::newRow("the logo") << "Image1" << int(QAccessible::Graphic) << Utf8("Логотип Ulvar") << "";
  }
  void screenReaderSees() {
    QFETCH(QString, name);
    QFETCH(int, role);
    QFETCH(QString, heard);
    QFETCH(QString, value);
    Shown shown;
    ui::TForm1& form = shown.form;
    // A known path gives the field's accessible value something to report.
    form.Edit1->setText("/tmp/book.txt");
    QWidget* control = name == "Form1" ? &form : form.findChild<QWidget*>(name);
    QAccessibleInterface* controlInterface = QAccessible::queryAccessibleInterface(control);
    QVERIFY(controlInterface != nullptr);
    QCOMPARE(int(controlInterface->role()), role);
    QCOMPARE(controlInterface->text(QAccessible::Name), heard);
    QCOMPARE(controlInterface->text(QAccessible::Value), value.replace("%path", "/tmp/book.txt"));
    // The interface must not report itself as invisible.
    QVERIFY(!controlInterface->state().invisible);
    // Reached from the window, as a screen reader walks it.
    if (control != &form) {
      // Each control is also looked up as a child of the window's interface, which is how a screen
      // reader finds it.
      QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
      QVERIFY(window->indexOfChild(controlInterface) >= 0);
    }
  }

  // Everything a screen reader can reach from the window is shown and has a
  // name: the hidden memo, which only holds a run's text, is not offered as
  // an unnamed text field nobody can see.
  void screenReaderFindsNothingHiddenOrUnnamed() {
    Shown shown;
    QStringList reached;
    QStringList faults;
    // std::function lets the lambda call itself for each child.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
      // "?" stands in for interfaces that have no object behind them.
      const QString who = node->object() != nullptr ? node->object()->objectName() : QString("?");
      reached << who;
      if (node->state().invisible) faults << who + " hidden";
      if (node->text(QAccessible::Name).isEmpty()) faults << who + " unnamed";
      for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        QVERIFY(child != nullptr);
        // A child's index must match the index used to fetch it, or a reader walking by index
        // would get lost.
        QCOMPARE(node->indexOfChild(child), i);
        walk(child);
      }
    };
    walk(QAccessible::queryAccessibleInterface(&shown.form));
    QCOMPARE(faults, QStringList());
    reached.sort();
    // Exactly these seven are reachable; Memo1 is not among them.
    QCOMPARE(reached, (QStringList{"Button1", "Button2", "Edit1", "Form1", "Image1", "Label1", "progressbar"}));
    // Nor is it found at its place on the screen.
    const QPoint memoCentre = shown.form.mapToGlobal(QPoint(240, 16));
    // The point is Memo1's centre: its place is 232,8 with a size of 17 by 17, and 232 + 8 = 240,
    // 8 + 8 = 16. A hit there may find nothing, but never the memo.
    QAccessibleInterface* atMemo = QAccessible::queryAccessibleInterface(&shown.form)->childAt(memoCentre.x(), memoCentre.y());
    QVERIFY(atMemo == nullptr || atMemo->object() != shown.form.Memo1);
  }

  // ".." says what it does; its caption on the screen stays "..".
  void browseButtonDescribed() {
    ui::TForm1 form;
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(form.Button1);
    QCOMPARE(form.Button1->text(), QString(".."));
    // The description explains the button, while its caption stays "..".
    QCOMPARE(button->text(QAccessible::Description), Utf8("Открывает окно выбора текстового файла для конвертации"));
  }

  // The label and the field know each other, as a screen reader asks.
  void fieldIsLabelled() {
    ui::TForm1 form;
    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(form.Label1);
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(form.Edit1);
    QStringList relations;
    // relations returns pairs of interface and relation; the relation is not needed, only which
    // control is on the other end.
    for (const auto& [other, relation] : field->relations(QAccessible::Label))
      relations << "field labelled by " + other->object()->objectName();
    // Both directions must be reported, so the relation is complete from the label's side as well
    // as the field's.
    for (const auto& [other, relation] : label->relations(QAccessible::Labelled))
      relations << "label of " + other->object()->objectName();
    QCOMPARE(relations, (QStringList{"field labelled by Label1", "label of Edit1"}));
  }

  // Enter in the field converts, as the button does; a held key repeating
  // does not start run after run.
  void enterInFieldConverts_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<int>("runs");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << false << 1;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << 1;
    QTest::newRow("a held Return repeating") << int(Qt::Key_Return) << int(Qt::NoModifier) << true << 0;
  }
  void enterInFieldConverts() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, autoRepeat);
    QFETCH(int, runs);
    const TempFolder folder;
    const QString input = QString::fromStdString(folder.Write("book.txt", "abcdefgh"));
    Shown shown;
    ui::TForm1& form = shown.form;
    QVERIFY(QTest::qWaitForWindowActive(&form));
    Type(form.Edit1, input);
    ModalWatcher watcher;
    // Built by hand so the auto-repeat flag can be set; the text "\r" is what a real Return press
    // carries.
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), "\r", autoRepeat);
    QApplication::sendEvent(form.Edit1, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers), "\r", autoRepeat);
    QApplication::sendEvent(form.Edit1, &release);
    // A held, repeating Return starts no run at all, not even one.
    QCOMPARE(watcher.seen.size(), runs);
    if (runs > 0) QVERIFY(watcher.seen.first().startsWith("Ulvar | information"));
    // The output exists exactly when a run took place.
    QCOMPARE(QFileInfo::exists(folder.File("book_converted.txt").c_str()), runs > 0);
    QCOMPARE(form.Edit1->text(), input);
    // After the run the focus stays in the field where Enter was pressed.
    QCOMPARE(form.focusWidget(), form.Edit1);
    VerifyIdle(form);
  }

  // Enter pressed again while a run is busy starts no second run inside it.
  void enterDuringRunStartsNoOther() {
    const TempFolder folder;
    const QString input = QString::fromStdString(folder.Write("book.txt", LongAscii.toStdString()));
    Shown shown;
    ui::TForm1& form = shown.form;
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Edit1->setText(input);
    form.Edit1->setFocus();
    ModalWatcher watcher;
    bool busy = false;
    // Fires during the run and presses Return again in the field while the buttons are disabled.
    QTimer::singleShot(0, &form, [&] {
      busy = !form.Button2->isEnabled();
      QTest::keyClick(form.Edit1, Qt::Key_Return);
    });
    QTest::keyClick(form.Edit1, Qt::Key_Return);
    QVERIFY(busy);
    // Exactly one box proves the second Return started no nested run.
    QCOMPARE(watcher.seen.size(), 1);
    QVERIFY(watcher.seen.first().startsWith("Ulvar | information"));
  }

  // What a file manager puts on the clipboard, pasted into the field: the
  // run takes the file it names, and the field shows the path taken. A text
  // that names a file as it stands is taken as it stands. %dir holds
  // book.txt, "book.txt ", книга.txt, α.txt, which Windows-1251 lacks, and
  // the folder sub.
  void pastedPaths_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("box");
    const QString converted = Utf8("Ulvar | information | Файл успешно конвертирован в %dir/book_converted.txt | OK");
    // Columns are the pasted text, the field text expected after the run, and the one box
    // expected.
    QTest::newRow("Explorer's quotes") << "\"%dir/book.txt\"" << "%dir/book.txt" << converted;
    QTest::newRow("a line break after") << "%dir/book.txt\n" << "%dir/book.txt" << converted;
    QTest::newRow("spaces around") << "  %dir/book.txt " << "%dir/book.txt" << converted;
    // The escapes are decoded as UTF-8, and the field shows the name they spell.
    QTest::newRow("a file URI with UTF-8 escapes")
        << "file://%dir/%D0%BA%D0%BD%D0%B8%D0%B3%D0%B0.txt" << Utf8("%dir/книга.txt")
        << Utf8("Ulvar | information | Файл успешно конвертирован в %dir/книга_converted.txt | OK");
    // ~ expands to HOME, which the test points at the temporary folder.
    QTest::newRow("the home folder") << "~/book.txt" << "%dir/book.txt" << converted;
    QTest::newRow("a terminal's single quotes") << "'%dir/book.txt'\n" << "%dir/book.txt" << converted;
    // A file whose name really ends in a space is taken as it stands, not trimmed; the box shows
    // the output name the run derives from it.
    QTest::newRow("a name that ends in a space, as it stands")
        << "%dir/book.txt " << "%dir/book.txt "
        << Utf8("Ulvar | information | Файл успешно конвертирован в %dir/book._converted.xt  | OK");
    // A text that names no file even after unwrapping is used exactly as typed, quotes and all.
    QTest::newRow("no file in any form, as typed")
        << "\"%dir/missing.txt\"" << "\"%dir/missing.txt\""
        << Utf8("Ошибка | error | Файл \"%dir/missing.txt\" не найден!\nПапки, указанной в пути, нет. | OK");
    // A URI whose decoded name Windows-1251 lacks is not decoded; the path stays as typed.
    QTest::newRow("a URI of a name Windows-1251 lacks, as typed")
        << "file://%dir/%CE%B1.txt" << "file://%dir/%CE%B1.txt"
        << Utf8("Ошибка | error | Файл file://%dir/%CE%B1.txt не найден!\nПапки, указанной в пути, нет. | OK");
    // An escaped slash is not turned into a path step, so the URI names nothing and stays as
    // typed.
    QTest::newRow("a URI with an escaped slash in a name, as typed")
        << "file://%dir/sub%2F..%2Fbook.txt" << "file://%dir/sub%2F..%2Fbook.txt"
        << Utf8("Ошибка | error | Файл file://%dir/sub%2F..%2Fbook.txt не найден!\nПапки, указанной в пути, нет. | OK");
  }
  void pastedPaths() {
    QFETCH(QString, pasted);
    QFETCH(QString, field);
    QFETCH(QString, box);
    const TempFolder folder;
    const QString dir = QString::fromStdString(folder.Path().string());
    folder.Write("book.txt", "abcdefgh");
    // This name ends in a space and exists beside book.txt, so that row can tell a trimmed path
    // from one taken as it stands.
    folder.Write("book.txt ", "abcdefgh");
    folder.Write("книга.txt", "abcdefgh");
    folder.Write("α.txt", "abcdefgh");
    std::filesystem::create_directory(folder.Path() / "sub");
    const QByteArray home = qgetenv("HOME");
    // ~ must resolve into the temporary folder; the guard below puts the old HOME back when the
    // test ends.
    qputenv("HOME", dir.toUtf8());
    const auto restore = qScopeGuard([&home] { qputenv("HOME", home); });

    Shown shown;
    ui::TForm1& form = shown.form;
    QGuiApplication::clipboard()->setText(pasted.replace("%dir", dir));
    form.Edit1->setFocus();
    // Pasted through the field's own paste, so the clipboard text arrives as a user's paste would.
    form.Edit1->paste();
    // Before the run the field holds the pasted text unchanged.
    QCOMPARE(form.Edit1->text(), pasted);
    ModalWatcher watcher;
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QCOMPARE(watcher.seen, QStringList{box.replace("%dir", dir)});
    // After the run the field shows the path that was actually converted.
    QCOMPARE(form.Edit1->text(), field.replace("%dir", dir));
  }

  // A drop lands on whatever control is under the pointer; each takes it as
  // the field would. The events come to the window as the platform's do,
  // and Qt finds the control.
  void dropsOnEveryControl_data() {
    QTest::addColumn<QString>("control");
    // One row per control, plus a point on the window where no control sits.
    for (const char* name : {"Label1", "Image1", "progressbar", "Edit1", "Button1", "Button2", "free space"})
      QTest::newRow(name) << name;
  }
  void dropsOnEveryControl() {
    QFETCH(QString, control);
    const TempFolder folder;
    const QString book = QString::fromStdString(folder.Write("book.txt", "abcdefgh"));
    Shown shown;
    ui::TForm1& form = shown.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Edit1->setText("typed");
    const QPoint at = control == "free space" ? QPoint(270, 12) : form.findChild<QWidget*>(control)->geometry().center();
    // Guards the row itself: the point really is free space, so the drop reaches the window.
    if (control == "free space") QCOMPARE(form.childAt(at), nullptr);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(book)});
    data.setText(QUrl::fromLocalFile(book).toString());
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QWindow* window = form.windowHandle();

    ModalWatcher watcher;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    // Sent to the native window rather than to a widget, so Qt finds the control under the point
    // as it does for a platform drag.
    QApplication::sendEvent(window, &enter);
    // A move event is sent before the drop, as a real drag sends one, and the action the control
    // accepts there is checked too.
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    QVERIFY(move.isAccepted());
    QCOMPARE(move.dropAction(), Qt::CopyAction);
    QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(drop.dropAction(), Qt::CopyAction);
    // Lets the queued handling of the drop run.
    QCoreApplication::processEvents();
    // A single file fills the field and raises no box, whichever control it landed on.
    QCOMPARE(watcher.seen, QStringList());
    QCOMPARE(form.Edit1->text(), book);
  }

  // Russian sizes and dates are wider than the samples Qt sizes its columns
  // by: every column of the dialog's list shows whole, none cut off with
  // "…", and the dialog stays on the screen. Run at 144 dpi as well (CTest).
  void dialogColumnsShowWhole() {
    const TempFolder folder;
    const QString dir = QString::fromStdString(folder.Path().string());
    QVERIFY(QDir(dir).mkpath(Utf8("папка с текстами")));
    // Sizes near the unit steps: 1023 bytes and 1023 × 1024 bytes are the largest counts before
    // the next unit, and 5,000,000 bytes is several MiB.
    struct {
      const char* name;
      qint64 size;
    } const files[] = {{"b1.txt", 1}, {"b1023.txt", 1023}, {"k.txt", 1023 * 1024}, {"m.txt", 5'000'000}};
    for (const auto& f : files) {
      folder.Write(f.name, std::string(static_cast<std::size_t>(f.size), 'x'));
      QFile dated(dir + "/" + f.name);
      // Every file gets the same modification time, so the date column has known width.
      QVERIFY(dated.open(QIODevice::ReadWrite) &&
              dated.setFileTime(QDateTime(QDate(2025, 12, 28), QTime(20, 58)), QFileDevice::FileModificationTime));
    }
    Shown shown;
    shown.form.Edit1->setText(dir + "/b1.txt");
    ModalWatcher watcher;
    QStringList cutOff;
    watcher.Then([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      const auto closer = qScopeGuard([dialog] { dialog->reject(); });
      auto* view = dialog->findChild<QTreeView*>("treeView");
      QVERIFY(view->isVisible());
      const QAbstractItemModel* model = view->model();
      // Five rows: four files and the folder.
      QTRY_COMPARE(model->rowCount(view->rootIndex()), 5);
      for (int row = 0; row < 5; ++row) QTRY_VERIFY(!model->index(row, 2, view->rootIndex()).data().toString().isEmpty());
      // Lets the view resize its columns once the model is full, before they are measured.
      QCoreApplication::processEvents();
      const QHeaderView* header = view->header();
      for (int column = 0; column < 4; ++column) {
        // The widest of the rows' texts with the margins the view draws them in.
        const int rows = static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(column);
        const int needed = std::max(rows, header->sectionSizeHint(column));
        // Row 1's text is used only to make the failure message readable.
        const QString texts = model->index(1, column, view->rootIndex()).data().toString();
        // A column is cut when its width is below the widest of its cells and its header label.
        if (header->sectionSize(column) < needed)
          cutOff << QStringLiteral("column %1 (%2): %3 of %4 pixels")
                        .arg(column)
                        .arg(texts)
                        .arg(header->sectionSize(column))
                        .arg(needed);
        // A column that reaches past the viewport's right edge would also be hidden in part.
        if (header->sectionViewportPosition(column) + header->sectionSize(column) > view->viewport()->width())
          cutOff << QStringLiteral("column %1 (%2) past the list's edge").arg(column).arg(texts);
      }
      // Still centred across the screen, its top a third of the way down.
      const QRect area = dialog->screen()->availableGeometry();
      const QRect frame = dialog->frameGeometry();
      if (!area.contains(frame)) cutOff << "dialog off the screen";
      // Left and right margins may differ by one pixel at most.
      if (std::abs((frame.left() - area.left()) - (area.right() - frame.right())) > 1) cutOff << "dialog not centred";
      // The top margin must be half the bottom one, within 2 pixels. For example, an area 1000
      // high and a dialog 400 high leave 600 pixels: 200 above, 400 below, and 2 × 200 − 400 = 0.
      if (std::abs(2 * (frame.top() - area.top()) - (area.bottom() - frame.bottom())) > 2)
        cutOff << "dialog's top not a third of the way down";
    });
    QTest::mouseClick(shown.form.Button1, Qt::LeftButton);
    QVERIFY2(cutOff.isEmpty(), qPrintable(cutOff.join("; ")));
  }

  // Only files, only as copies, and not while a run is under way.
  void dragAcceptance_data() {
    QTest::addColumn<bool>("file");
    QTest::addColumn<int>("offered");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("taken");
    // Copy is chosen when offered with move; a link-only drag is taken as a link; move alone is
    // refused.
    QTest::newRow("file, copy or move offered") << true << int(Qt::CopyAction | Qt::MoveAction) << false
                                                << int(Qt::CopyAction);
    QTest::newRow("file, link only") << true << int(Qt::LinkAction) << false << int(Qt::LinkAction);
    QTest::newRow("file, move only") << true << int(Qt::MoveAction) << false << int(Qt::IgnoreAction);
    // While busy even a plain copy of a file is refused.
    QTest::newRow("file during a run") << true << int(Qt::CopyAction) << true << int(Qt::IgnoreAction);
    QTest::newRow("text, no file") << false << int(Qt::CopyAction) << false << int(Qt::IgnoreAction);
  }
  void dragAcceptance() {
    QFETCH(bool, file);
    QFETCH(int, offered);
    QFETCH(bool, busy);
    QFETCH(int, taken);
    ui::TForm1 form;
    QMimeData data;
    if (file) {
      data.setUrls({QUrl::fromLocalFile("/tmp/book.txt")});
    } else {
      data.setText("/tmp/book.txt");
    }
    // BeginBusy is called on the window without running anything, so only the busy state decides.
    if (busy) form.BeginBusy();
    QDragEnterEvent enter(form.Label1->geometry().center(), Qt::DropActions(offered), &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    // A refused event counts as IgnoreAction, so one integer describes both acceptance and the
    // action chosen.
    QCOMPARE(int(enter.isAccepted() ? enter.dropAction() : Qt::IgnoreAction), taken);
  }

  // The command line refuses such names; so does the window, however the
  // name was given.
  void unspellableNameRefused_data() {
    QTest::addColumn<QString>("given");
    QTest::newRow("typed") << "typed";
    QTest::newRow("picked in the dialog") << "picked";
  }
  void unspellableNameRefused() {
    QFETCH(QString, given);
    const TempFolder folder;
    const QString greek = QString::fromStdString(folder.Write("Ελλάδα.txt", "abcdefgh"));
    Shown shown;
    ui::TForm1& form = shown.form;
    ModalWatcher watcher;
    if (given == "typed") {
      form.Edit1->setText(greek);
      QTest::mouseClick(form.Button2, Qt::LeftButton);
      // The refused name stays in the field so the user sees what was refused.
      QCOMPARE(form.Edit1->text(), greek);
    } else {
      form.Edit1->setText("typed");
      watcher.Then(AnswerDialog(greek));
      QTest::mouseClick(form.Button1, Qt::LeftButton);
      // A name picked in the dialog that Windows-1251 cannot spell never reaches the field.
      QCOMPARE(form.Edit1->text(), QString("typed"));
    }
    QCOMPARE(watcher.seen, QStringList{RefusedName});
    // The listing equals the input's name alone, so no output was written beside it.
    QCOMPARE(QString::fromStdString(testing_support::ListFolder(folder.Path())), Utf8("Ελλάδα.txt"));
  }
};

}  // namespace

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
