// The window started with files, as a file manager's "Open with" starts it:
// the file's path in Edit1 and the focus on "Конвертировать", nothing
// converted until the user asks; the boxes of a drop for what cannot be
// taken.
#include <QtTest>
#include <QtWidgets>

#include "tests/support/temp_folder.h"
#include "tests/ui/modal_watcher.h"
#include "ui/main_window.h"

using testing_support::ModalWatcher;
using testing_support::TempFolder;

namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

class OpenFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void takesTheFirstFileAndFocusesConvert_data() {
    QTest::addColumn<QStringList>("given");  // %dir for the folder
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("none") << QStringList() << "" << "Edit1" << QStringList();
    QTest::newRow("one file") << QStringList{"%dir/book.txt"} << "%dir/book.txt" << "Button2" << QStringList();
    QTest::newRow("a Cyrillic name") << QStringList{Utf8("%dir/книга.txt")} << Utf8("%dir/книга.txt") << "Button2"
                                     << QStringList();
    QTest::newRow("a name relative to the folder it started in")
        << QStringList{"book.txt"} << "%dir/book.txt" << "Button2" << QStringList();
    // Several files, or a folder, are a batch, asked about first; the
    // answer here is «Нет», and nothing is converted.
    QTest::newRow("several files, a batch")
        << QStringList{"%dir/book.txt", Utf8("%dir/книга.txt")} << "" << "Edit1"
        << QStringList{Utf8("Ulvar | question | Конвертировать 2 файла из папки «%name»? | Да,Нет")};
    QTest::newRow("several files, one missing, a batch")
        << QStringList{"%dir/missing.txt", "%dir/book.txt"} << "" << "Edit1"
        << QStringList{Utf8("Ulvar | question | Конвертировать 2 файла из папки «%name»? | Да,Нет")};
    QTest::newRow("a folder, a batch")
        << QStringList{"%dir"} << "" << "Edit1"
        << QStringList{Utf8("Ulvar | question | Конвертировать 3 файла из папки «%name»? | Да,Нет")};
    QTest::newRow("a missing file") << QStringList{"%dir/missing.txt"} << "" << "Edit1"
                                    << QStringList{Utf8("Ошибка | error | Файл %dir/missing.txt не найден!\nФайла с таким именем в папке нет. | OK")};
    QTest::newRow("a name outside Windows-1251")
        << QStringList{Utf8("%dir/Ελλάδα.txt")} << "" << "Edit1"
        << QStringList{Utf8("Ошибка | error | Имя файла нельзя передать в Windows-1251: в нём есть символы, "
                            "которых в ней нет | OK")};
  }
  void takesTheFirstFileAndFocusesConvert() {
    QFETCH(QStringList, given);
    QFETCH(QString, field);
    QFETCH(QString, focus);
    QFETCH(QStringList, boxes);
    const TempFolder folder;
    const QString dir = QString::fromStdString(folder.Path().string());
    folder.Write("book.txt", "abcdefgh");
    folder.Write("книга.txt", "abcdefgh");
    folder.Write("Ελλάδα.txt", "abcdefgh");
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir);

    ui::TForm1 form;
    form.show();
    QApplication::setActiveWindow(&form);
    ModalWatcher watcher;
    // A batch's question is answered «Нет».
    watcher.Then([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    form.OpenFiles(given.replaceInStrings("%dir", dir));
    QDir::setCurrent(before);

    QCOMPARE(watcher.seen, boxes.replaceInStrings("%dir", dir).replaceInStrings("%name", QDir(dir).dirName()));
    QCOMPARE(form.Edit1->text(), field.replace("%dir", dir));
    QCOMPARE(form.focusWidget()->objectName(), focus);
    QCOMPARE(QString::fromStdString(testing_support::ListFolder(folder.Path())),
             Utf8("book.txt Ελλάδα.txt книга.txt"));
  }

  // What the focus is for: Enter, the first key the user presses, converts
  // the file.
  void enterThenConvertsIt() {
    const TempFolder folder;
    const QString book = QString::fromStdString(folder.Write("book.txt", "abcdefgh"));
    ui::TForm1 form;
    form.show();
    QApplication::setActiveWindow(&form);
    form.OpenFiles({book});
    ModalWatcher watcher;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(watcher.seen,
             QStringList{Utf8("Ulvar | information | Файл успешно конвертирован в %1 | OK")
                             .arg(QString::fromStdString(folder.File("book_converted.txt")))});
  }
};

}  // namespace

QTEST_MAIN(OpenFilesTest)
#include "open_files_test.moc"
