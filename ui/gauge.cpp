#include "ui/gauge.h"

#include <algorithm>
#include <cstdint>

#include <QImage>
#include <QPainter>

namespace ui {

TGauge::TGauge(QWidget* parent) : QWidget(parent) {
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

void TGauge::StoreProgress(int value) { progress_ = std::clamp(value, minValue_, maxValue_); }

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
