#include "ui/jpeg_image.h"

#include <QtTest>

namespace {

QByteArray BuiltInLogo() {
  QFile file(":/logo.jpg");
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Whether two colours differ by at most `tolerance` in every channel; JPEG
// compression moves colours a little.
bool Near(QRgb actual, QRgb expected, int tolerance) {
  return qAbs(qRed(actual) - qRed(expected)) <= tolerance && qAbs(qGreen(actual) - qGreen(expected)) <= tolerance &&
         qAbs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

}  // namespace

class JpegImageTest : public QObject {
  Q_OBJECT

 private slots:
  void logoIsAProgressiveColourPictureOf105By34() {
    const QByteArray bytes = BuiltInLogo();
    QVERIFY(!bytes.isEmpty());
    const ui::TJpegImage logo = ui::DecodeJpeg(bytes);
    QCOMPARE(logo.image.size(), QSize(105, 34));
    QVERIFY(logo.progressive);
    QCOMPARE(logo.components, 3);
    // assets/logo.jpg: a navy-to-blue gradient, white "Ulvar", three yellow
    // (255, 210, 30) bars at x 76..97.
    QVERIFY(Near(logo.image.pixel(2, 1), qRgb(0, 0, 128), 24));
    QVERIFY(Near(logo.image.pixel(86, 10), qRgb(255, 210, 30), 24));
  }

  void damagedDataStillDecodes() {
    // A cut-off file makes libjpeg warn and fill in what is missing, as every
    // viewer shows half a picture; that is no failure.
    const QByteArray bytes = BuiltInLogo();
    const ui::TJpegImage logo = ui::DecodeJpeg(bytes.left(bytes.size() * 2 / 3));
    QCOMPARE(logo.image.size(), QSize(105, 34));
  }

  void refusedData_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QByteArray() << "Empty input file";
    QTest::newRow("no JPEG") << QByteArray("not a picture") << "Not a JPEG file: starts with 0x6e 0x6f";
    QTest::newRow("start of image marker only") << QByteArray("\xFF\xD8", 2) << "JPEG datastream contains no image";
  }
  void refusedData() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    try {
      ui::DecodeJpeg(bytes);
      QFAIL("no EJpegError");
    } catch (const ui::EJpegError& failure) {
      QCOMPARE(QString::fromStdString(failure.Message()), message);
    }
  }
};

QTEST_MAIN(JpegImageTest)
#include "jpeg_image_test.moc"
