/*
 * Qt tests of the user-interface helpers: the final period added to messages, how exceptions and
 * message boxes are shown and closed, conversion between QString and Windows-1251, zero-width
 * breaks in wide words, Russian Qt texts, and what a screen reader hears of a box. Each test that
 * shows a modal box sets up a ModalWatcher first and, where the box must be closed, passes it a
 * callback that receives the box.
 */
#include "ui/application.h"

#include <stdexcept>

#include <QAccessible>
#include <QLabel>
#include <QtTest>

#include "engine/errors.h"
#include "tests/ui/modal_watcher.h"

namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

class ApplicationTest : public QObject {
  Q_OBJECT

 private slots:
  // The title is set before any box is shown, because the expected captions begin with it.
  void initTestCase() { ui::SetApplicationTitle(ui::ApplicationTitle); }

  void finalPeriod_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("shown");
    // The rows pin the rule case by case: empty text and text ending in '!', '.', '-' or a space
    // stay as they are, while a letter, a digit or '/' gets a period.
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("ends in !") << QByteArray("Disk full!") << QByteArray("Disk full!");
    QTest::newRow("ends in .") << QByteArray("Disk full.") << QByteArray("Disk full.");
    QTest::newRow("ends in a letter") << QByteArray("Stream read error") << QByteArray("Stream read error.");
    QTest::newRow("ends in a digit") << QByteArray("I/O error 5") << QByteArray("I/O error 5.");
    QTest::newRow("ends in a Cyrillic letter") << QByteArray("\xCE\xF8\xE8\xE1\xEA\xE0")
                                               << QByteArray("\xCE\xF8\xE8\xE1\xEA\xE0.");
    QTest::newRow("ends in - (45)") << QByteArray("a-") << QByteArray("a-");
    QTest::newRow("ends in / (47)") << QByteArray("a/") << QByteArray("a/.");
    QTest::newRow("ends in a space") << QByteArray("a ") << QByteArray("a ");
  }
  void finalPeriod() {
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, shown);
    QCOMPARE(QByteArray::fromStdString(ui::WithFinalPeriod(message.toStdString())), shown);
  }

  void defaultErrorDisplay_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("engine failure, Windows-1251 message gets its period")
        << "engine" << QString::fromUtf8("Ulvar конвертер | error | Ошибка чтения. | OK");
    QTest::newRow("library failure, message kept as it is")
        << "std" << QString::fromUtf8("Ulvar конвертер | error | Text exceeds memo capacity! | OK");
  }
  void defaultErrorDisplay() {
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    testing_support::ModalWatcher watcher;
    // An engine exception's Windows-1251 message gets its period, while a std::runtime_error's
    // message is shown unchanged, as the expected strings show.
    if (kind == "engine") {
      ui::ShowException(engine::EInOutError("\xCE\xF8\xE8\xE1\xEA\xE0 \xF7\xF2\xE5\xED\xE8\xFF"));
    } else {
      ui::ShowException(std::runtime_error("Text exceeds memo capacity!"));
    }
    QCOMPARE(watcher.seen, QStringList{expected});
  }

  void boxClosesOnEnterAndEsc_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
  }
  void boxClosesOnEnterAndEsc() {
    QFETCH(int, key);
    testing_support::ModalWatcher watcher;
    // The key press has to close the box for ShowMessageBox to return; the row then expects a
    // single box with an OK button.
    watcher.Then([key](QWidget* box) { QTest::keyClick(box, Qt::Key(key)); });
    ui::ShowMessageBox("x", ui::ApplicationTitle, ui::BoxIcon::None);
    QCOMPARE(watcher.seen, QStringList{QString::fromUtf8("Ulvar конвертер | no icon | x | OK")});
  }

  void boxShowsMarkupAsText() {
    testing_support::ModalWatcher watcher;
    QString format;
    watcher.Then([&format](QWidget* box) {
      // The format is read while the box is still open, and accept then closes it; plain text
      // shows the tags literally.
      format = QString::number(static_cast<QMessageBox*>(box)->textFormat());
      static_cast<QMessageBox*>(box)->accept();
    });
    ui::ShowMessageBox("<b>a.txt</b>", "Ulvar", ui::BoxIcon::Information);
    QCOMPARE(format, QString::number(Qt::PlainText));
  }

  void userTextToWindows1251_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ASCII") << QString::fromUtf8("/tmp/a.txt") << QByteArray("/tmp/a.txt");
    QTest::newRow("Cyrillic") << QString::fromUtf8("Ёж") << QByteArray("\xA8\xE6");
    QTest::newRow("euro sign") << QString::fromUtf8("€") << QByteArray("\x88");
    QTest::newRow("letter Windows-1251 lacks") << QString::fromUtf8("ä") << QByteArray("?");
    // A character beyond the BMP becomes a single '?', even though it takes two UTF-16 units.
    QTest::newRow("beyond the BMP, one ?") << QString::fromUtf8("a😀b") << QByteArray("a?b");
  }
  void userTextToWindows1251() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(QByteArray::fromStdString(ui::ToTarget(text)), bytes);
  }

  void programTextsToUnicode() {
    QCOMPARE(ui::FromTarget("\xCA\xEE\xED\xE2\xE5\xF0\xF2\xE5\xF0 \x88"), QString::fromUtf8("Конвертер €"));
  }

  // Widths are in letters "a" of the font, so that the cases hold for any
  // face; a word of up to `widest` of them keeps its place.
  void breaksInWideWords_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("widest");
    QTest::addColumn<QString>("shown");
    QTest::newRow("narrow words stay") << Utf8("Файл /tmp/book.txt") << 8 << Utf8("Файл /tmp/book.txt");
    QTest::newRow("path breaks after a slash, a wide name anywhere")
        << Utf8("в /tmp/aaaaaaaaaaaa/b.txt") << 8
        << Utf8("в /tmp/a\u200Ba\u200Ba\u200Ba\u200Ba\u200Ba\u200Ba\u200Ba\u200Ba\u200Ba\u200Ba\u200Ba\u200B/b.txt");
    QTest::newRow("word at the limit stays") << Utf8("aaaaaaaa b") << 8 << Utf8("aaaaaaaa b");
    QTest::newRow("letters beyond the BMP each kept whole") << Utf8("𐌰𐌰") << 0 << Utf8("𐌰\u200B𐌰");
    QTest::newRow("empty") << QString() << 8 << QString();
  }
  void breaksInWideWords() {
    QFETCH(QString, text);
    QFETCH(int, widest);
    QFETCH(QString, shown);
    const QFontMetrics metrics(QApplication::font());
    // The limit is the width of `widest` letters a plus one pixel, so a word exactly that wide
    // stays whole; with widest 0 the limit is one pixel and every letter breaks, yet surrogate
    // pairs stay whole.
    QCOMPARE(ui::WithBreaksInWideWords(text, metrics, metrics.horizontalAdvance(QString(widest, 'a')) + 1), shown);
  }

  // Where the Russian texts come from; CI installs the package, so this is
  // skipped only on a machine that lacks it.
  void qtTextsInRussian() {
    const QString file = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ru.qm";
    // QSKIP ends the test here when the file is absent.
    if (!QFile::exists(file)) QSKIP(qPrintable(file + " is missing: install qt6-translations-l10n"));
    QVERIFY(ui::LoadQtRussianTexts());
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Open"), Utf8("Открыть"));
    QCOMPARE(QCoreApplication::translate("QLineEdit", "&Paste"), Utf8("В&ставить"));
    // The default locale is also expected to write short dates day first, with a four-digit year.
    QCOMPARE(QLocale().toString(QDate(2024, 3, 8), QLocale::ShortFormat), QString("08.03.2024"));
  }

  void spelling_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("spelled");
    QTest::newRow("ASCII") << Utf8("/tmp/a.txt") << true;
    QTest::newRow("Cyrillic and the euro sign") << Utf8("/tmp/Ёж €.txt") << true;
    // A '?' typed by the user counts as spelled, since Windows-1251 has that character.
    QTest::newRow("a question mark of its own") << Utf8("/tmp/?.txt") << true;
    QTest::newRow("Greek") << Utf8("/tmp/Ελλάδα.txt") << false;
    // U+FFFD has no Windows-1251 counterpart, so the text cannot be spelled.
    QTest::newRow("replacement character, for 0x98") << Utf8("/tmp/\uFFFD.txt")
                                                     << false;
    QTest::newRow("beyond the BMP") << Utf8("😀.txt") << false;
  }
  void spelling() {
    QFETCH(QString, text);
    QFETCH(bool, spelled);
    QCOMPARE(ui::TargetCanSpell(text), spelled);
  }

  // The breaks that let a long word wrap are for the eye: a screen reader
  // reads the box, its text and each of its parts as the plain text.
  void boxReadsAsPlainText() {
    // A 300-letter folder name is far wider than any box, so the text shown must get breaks.
    const QString path = "/home/user/" + QString(300, 'n') + "/book_converted.txt";
    const QString text = Utf8("Файл успешно конвертирован в ") + path;
    testing_support::ModalWatcher watcher;
    QStringList heard;
    QString shown;
    watcher.Then([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      shown = box->findChild<QLabel*>("qt_msgbox_label")->text();
      QAccessibleInterface* boxInterface = QAccessible::queryAccessibleInterface(box);
      heard << QString::number(boxInterface->role()) << boxInterface->text(QAccessible::Name)
            << boxInterface->text(QAccessible::Value);
      // Whatever else is read of it: every text of every part.
      QList<QAccessibleInterface*> parts{boxInterface};
      // A breadth-first walk over the box's accessible tree, reading three kinds of text from each
      // part.
      while (!parts.isEmpty()) {
        QAccessibleInterface* part = parts.takeFirst();
        for (int i = 0; i < part->childCount(); ++i) parts << part->child(i);
        for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Value, QAccessible::Description}) {
          const QString partText = part->text(kind);
          // Any zero-width space that reaches an accessible text adds an entry, which makes the
          // final compare fail.
          if (partText.contains(QChar(0x200B))) heard << "invisible characters in " + partText.left(40);
          if (partText == text && part != boxInterface) heard << "the label reads it";
        }
      }
      // Clicking the default button closes the box so the test can go on.
      QTest::mouseClick(box->defaultButton(), Qt::LeftButton);
    });
    ui::ShowMessageBox(ui::ToTarget(text), "Ulvar", ui::BoxIcon::Information);
    QVERIFY2(shown.contains(QChar(0x200B)), "the text on the screen wraps the long name");
    // After the role, name and value, the list allows exactly one "the label reads it" entry and
    // no invisible-character entries.
    QCOMPARE(heard, (QStringList{QString::number(QAccessible::AlertMessage), "Ulvar", text, "the label reads it"}));
  }

  void titleIsReadBack() { QCOMPARE(QByteArray::fromStdString(ui::ApplicationTitleText()), QByteArray("Ulvar \xEA\xEE\xED\xE2\xE5\xF0\xF2\xE5\xF0")); }
};

QTEST_MAIN(ApplicationTest)
#include "application_test.moc"
