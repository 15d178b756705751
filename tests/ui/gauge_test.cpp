#include "ui/gauge.h"

#include <climits>
#include <set>

#include <QAccessible>
#include <QtTest>

namespace {

// What a screen reader hears of value changes, "object value" by event.
QStringList valueChanges;

void RecordValueChange(QAccessibleEvent* event) {
  if (event->type() != QAccessible::ValueChanged) return;
  const auto* change = static_cast<QAccessibleValueChangeEvent*>(event);
  valueChanges << event->object()->objectName() + " " + change->value().toString();
}

// Counts the gauge's draws, as tst_qprogressbar's subclass records `repainted`.
class CountingGauge : public ui::TGauge {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    ui::TGauge::paintEvent(event);
  }
};

}  // namespace

class GaugeTest : public QObject {
  Q_OBJECT

 private slots:
  void percent_data() {
    QTest::addColumn<int>("minValue");
    QTest::addColumn<int>("maxValue");
    QTest::addColumn<int>("progress");
    QTest::addColumn<int>("percent");
    QTest::newRow("start") << 0 << 100 << 0 << 0;
    QTest::newRow("middle") << 0 << 100 << 83 << 83;
    QTest::newRow("full") << 0 << 100 << 100 << 100;
    QTest::newRow("offset range") << 10 << 20 << 15 << 50;
    QTest::newRow("truncated, not rounded") << 0 << 3 << 2 << 66;
    QTest::newRow("truncated toward zero") << -100 << 100 << -99 << 0;
    QTest::newRow("empty range") << 5 << 5 << 5 << 0;
    QTest::newRow("whole int range, no overflow") << INT_MIN << INT_MAX << 0 << 50;
  }
  void percent() {
    QFETCH(int, minValue);
    QFETCH(int, maxValue);
    QFETCH(int, progress);
    QFETCH(int, percent);
    QCOMPARE(ui::GaugePercent(minValue, maxValue, progress), percent);
  }

  void clamps_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("progress");
    QTest::addColumn<QString>("text");
    QTest::newRow("below the range") << -5 << 0 << "0%";
    QTest::newRow("lowest") << 0 << 0 << "0%";
    QTest::newRow("inside") << 42 << 42 << "42%";
    QTest::newRow("highest") << 100 << 100 << "100%";
    QTest::newRow("above the range") << 250 << 100 << "100%";
  }
  void clamps() {
    QFETCH(int, value);
    QFETCH(int, progress);
    QFETCH(QString, text);
    ui::TGauge gauge;
    gauge.SetProgress(value);
    QCOMPARE(gauge.Progress(), progress);
    QCOMPARE(gauge.Text(), text);
  }

  void narrowedRangeClampsProgress() {
    ui::TGauge gauge;
    gauge.SetProgress(80);
    gauge.SetMaxValue(50);
    QCOMPARE(gauge.Progress(), 50);
    QCOMPARE(gauge.Text(), QString("100%"));
  }

  // Each draw copies a whole picture; a run reports progress every 50
  // characters, mostly with an unchanged percentage.
  void redrawsOnlyWhenThePercentageChanges() {
    CountingGauge gauge;
    gauge.resize(273, 20);
    gauge.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gauge));
    QTRY_VERIFY(gauge.paints > 0);
    QTest::qWait(50);
    gauge.paints = 0;

    gauge.SetProgress(50);
    QCOMPARE(gauge.paints, 1);  // at once, before any event is handled
    gauge.SetProgress(50);
    QCOMPARE(gauge.paints, 1);
    gauge.SetProgress(250);
    QCOMPARE(gauge.paints, 2);
    gauge.SetProgress(300);
    QCOMPARE(gauge.paints, 2);
    gauge.SetProgress(-5);
    QCOMPARE(gauge.paints, 3);
    gauge.SetProgress(0);
    QCOMPARE(gauge.paints, 3);
  }

  void pixels() {
    ui::TGauge gauge;
    QFont font;
    font.setFamilies({"Liberation Sans"});
    font.setPixelSize(11);
    gauge.setFont(font);
    gauge.SetForeColor(QColor(0, 0, 128));
    gauge.SetBackColor(Qt::white);
    gauge.resize(273, 20);
    gauge.SetProgress(50);
    const QImage picture = gauge.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(picture.size(), QSize(273, 20));

    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255), navy = qRgb(0, 0, 128),
               paleYellow = qRgb(255, 255, 127);
    // The frame: one black pixel all round.
    for (int x = 0; x < 273; ++x) {
      QCOMPARE(picture.pixel(x, 0), black);
      QCOMPARE(picture.pixel(x, 19), black);
    }
    for (int y = 0; y < 20; ++y) {
      QCOMPARE(picture.pixel(0, y), black);
      QCOMPARE(picture.pixel(272, y), black);
    }
    // 50% of the 271 inner pixels is 135: columns 1..135 navy, 136.. white.
    QCOMPARE(picture.pixel(1, 1), navy);
    QCOMPARE(picture.pixel(135, 18), navy);
    QCOMPARE(picture.pixel(136, 1), white);
    QCOMPARE(picture.pixel(271, 18), white);

    // "50%" is centred across the bar's end: the inverted glyphs are pale
    // yellow over navy and black over white, and no other colour appears.
    std::set<QRgb> colours;
    int yellowOverNavy = 0, blackOverWhite = 0;
    for (int y = 1; y < 19; ++y) {
      for (int x = 1; x < 272; ++x) {
        const QRgb pixel = picture.pixel(x, y);
        colours.insert(pixel);
        if (pixel == paleYellow) {
          QVERIFY2(x <= 135, "pale yellow outside the bar");
          ++yellowOverNavy;
        }
        if (pixel == black) {
          QVERIFY2(x >= 136, "black inside the bar");
          ++blackOverWhite;
        }
      }
    }
    QVERIFY(yellowOverNavy > 5);
    QVERIFY(blackOverWhite > 5);
    QCOMPARE(colours, (std::set<QRgb>{black, white, navy, paleYellow}));
  }

  // A screen reader finds a progress bar with its range and value, as it
  // finds Qt's own.
  void readsAsAProgressBar() {
    ui::TGauge gauge;
    QAccessibleInterface* gaugeInterface = QAccessible::queryAccessibleInterface(&gauge);
    QVERIFY(gaugeInterface != nullptr);
    QCOMPARE(gaugeInterface->role(), QAccessible::ProgressBar);
    QAccessibleValueInterface* value = gaugeInterface->valueInterface();
    QVERIFY(value != nullptr);
    QCOMPARE(value->minimumValue().toInt(), 0);
    QCOMPARE(value->maximumValue().toInt(), 100);
    QCOMPARE(value->currentValue().toInt(), 0);
    QCOMPARE(gaugeInterface->text(QAccessible::Value), QString("0%"));

    gauge.SetProgress(250);
    QCOMPARE(value->currentValue().toInt(), 100);
    QCOMPARE(gaugeInterface->text(QAccessible::Value), QString("100%"));

    // The user cannot move it.
    value->setCurrentValue(7);
    QCOMPARE(gauge.Progress(), 100);
    QVERIFY(gaugeInterface->state().readOnly);
  }

  // A screen reader hears of each change of the value. Qt tells of changes
  // only with a screen reader's bus present, which the offscreen platform
  // lacks: CTest runs this on X with one (tests/ui/with_screen_reader_bus.sh).
  void tellsOfValueChanges() {
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
      QSKIP("needs a screen reader's bus: see tests/ui/with_screen_reader_bus.sh");
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
    QAccessible::installUpdateHandler(RecordValueChange);
    const auto restore = qScopeGuard([] { QAccessible::installUpdateHandler(nullptr); });
    ui::TGauge gauge;
    gauge.setObjectName("gauge");
    gauge.resize(100, 20);
    gauge.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gauge));
    valueChanges.clear();
    gauge.SetProgress(42);
    gauge.SetProgress(42);
    gauge.SetProgress(250);
    gauge.SetProgress(300);
    gauge.SetProgress(0);
    QCOMPARE(valueChanges, (QStringList{"gauge 42", "gauge 100", "gauge 0"}));
  }

  void textInEmptyGaugeIsBlackOnWhite() {
    ui::TGauge gauge;
    gauge.SetForeColor(QColor(0, 0, 128));
    gauge.resize(100, 20);
    const QImage picture = gauge.grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::set<QRgb> inner;
    for (int y = 1; y < 19; ++y)
      for (int x = 1; x < 99; ++x) inner.insert(picture.pixel(x, y));
    QCOMPARE(inner, (std::set<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}));
  }
};

QTEST_MAIN(GaugeTest)
#include "gauge_test.moc"
