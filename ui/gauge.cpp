#include "ui/gauge.h"

#include <algorithm>
#include <cstdint>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QImage>
#include <QPainter>

namespace ui {
namespace {

// What a screen reader finds of the gauge: a progress bar over its range
// with its value, as Qt's own QAccessibleProgressBar is for QProgressBar
// alone. The run moves it; the user cannot.
class TGaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit TGaugeAccessible(TGauge* gauge) : QAccessibleWidget(gauge, QAccessible::ProgressBar) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return Gauge()->Text();
    return QAccessibleWidget::text(kind);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    return state;
  }

  QVariant currentValue() const override { return Gauge()->Progress(); }
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return Gauge()->MaxValue(); }
  QVariant minimumValue() const override { return Gauge()->MinValue(); }
  QVariant minimumStepSize() const override { return 1; }

 private:
  TGauge* Gauge() const { return static_cast<TGauge*>(widget()); }
};

QAccessibleInterface* GaugeInterface(const QString& className, QObject* object) {
  if (className != QLatin1StringView(TGauge::staticMetaObject.className())) return nullptr;
  return new TGaugeAccessible(static_cast<TGauge*>(object));
}

}  // namespace

TGauge::TGauge(QWidget* parent) : QWidget(parent) {
  static const bool accessible = (QAccessible::installFactory(GaugeInterface), true);
  Q_UNUSED(accessible);
  // Every pixel is drawn by paintEvent, so Qt need not clear the background.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGauge::SetMinValue(int value) {
  minValue_ = value;
  maxValue_ = std::max(maxValue_, value);
  StoreProgress(progress_);
  update();
}

void TGauge::SetMaxValue(int value) {
  maxValue_ = value;
  minValue_ = std::min(minValue_, value);
  StoreProgress(progress_);
  update();
}

void TGauge::SetProgress(int value) {
  const int shownBefore = PercentDone();
  StoreProgress(value);
  if (PercentDone() != shownBefore) repaint();
}

void TGauge::StoreProgress(int value) {
  const int before = progress_;
  progress_ = std::clamp(value, minValue_, maxValue_);
  // A screen reader hears of the change, as it does of a QProgressBar's.
  if (progress_ == before || !isVisible()) return;
  QAccessibleValueChangeEvent change(this, progress_);
  QAccessible::updateAccessibility(&change);
}

QString TGauge::Text() const { return QString::fromStdString(front::GaugeText(PercentDone())); }

void TGauge::SetForeColor(const QColor& color) {
  foreColor_ = color;
  update();
}

void TGauge::SetBackColor(const QColor& color) {
  backColor_ = color;
  update();
}

void TGauge::paintEvent(QPaintEvent*) {
  // Drawn whole off screen and copied in one step, so the bar never flickers
  // while a run moves it many times a second.
  const qreal ratio = devicePixelRatioF();
  QImage picture(size() * ratio, QImage::Format_RGB32);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::black);
  {
    QPainter painter(&picture);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    if (inner.isValid()) {
      painter.fillRect(inner, backColor_);
      const int barWidth = inner.width() * PercentDone() / 100;
      painter.fillRect(QRect(inner.left(), inner.top(), barWidth, inner.height()), foreColor_);

      // XOR with white turns white into black and navy (0, 0, 128) into
      // (255, 255, 127). Antialiasing is off: a half-covered pixel would be
      // inverted whole and the glyphs would smear.
      QFont textFont = font();
      textFont.setStyleStrategy(QFont::NoAntialias);
      painter.setFont(textFont);
      painter.setPen(Qt::white);
      painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      painter.drawText(inner, Qt::AlignCenter, Text());
    }
  }
  QPainter(this).drawImage(0, 0, picture);
}

}  // namespace ui
