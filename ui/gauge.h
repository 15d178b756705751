// File: ui/gauge.h
//
// TGauge, the percentage gauge of the main window: a horizontal bar with a
// one-pixel black frame, a bar of ForeColor on BackColor, and the percentage
// ("42%") centred over both, drawn by inverting the pixels under the glyphs so
// that it stays readable over either colour. A screen reader finds it as a
// progress bar with its range and value, and hears of each change of its
// value.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include "front/form_texts.h"

namespace ui {

using front::GaugePercent;

class TGauge : public QWidget {
  Q_OBJECT

 public:
  // A gauge over 0..100 at 0, black on white, as the widget toolkit's own.
  explicit TGauge(QWidget* parent = nullptr);

  int MinValue() const { return minValue_; }
  int MaxValue() const { return maxValue_; }
  // Set the range; Progress is clamped into the new range.
  void SetMinValue(int value);
  void SetMaxValue(int value);

  int Progress() const { return progress_; }
  // Stores the value clamped to MinValue..MaxValue. Redraws at once (before
  // returning) when the percentage shown changes, and only then.
  void SetProgress(int value);

  // The percentage shown, and its text as "%d%%".
  int PercentDone() const { return GaugePercent(minValue_, maxValue_, progress_); }
  QString Text() const;

  QColor ForeColor() const { return foreColor_; }
  QColor BackColor() const { return backColor_; }
  void SetForeColor(const QColor& color);
  void SetBackColor(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void StoreProgress(int value);

  int minValue_ = 0;
  int maxValue_ = 100;
  int progress_ = 0;
  QColor foreColor_ = Qt::black;
  QColor backColor_ = Qt::white;
};

}  // namespace ui
