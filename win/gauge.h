// File: win/gauge.h
//
// TGauge, the Win32 twin of ui/gauge.h: a window of its own class showing a
// horizontal bar with a one-pixel black frame, a bar of ForeColor on
// BackColor, and the percentage ("42%") centred over both, drawn by
// inverting the pixels under the glyphs so that it reads over either colour.
// A screen reader finds it as a progress bar whose value is the percentage,
// and hears of every change of it.
#pragma once

#include <string>
#include <utility>

#include <windows.h>

#include "win/accessibility.h"

namespace win {

class TGauge {
 public:
  // Creates the gauge as a child of `parent`: 0..100 at 0, black on white.
  TGauge(HWND parent, int x, int y, int width, int height);
  TGauge(const TGauge&) = delete;
  TGauge& operator=(const TGauge&) = delete;

  HWND Handle() const { return handle_; }

  int MinValue() const { return minValue_; }
  int MaxValue() const { return maxValue_; }
  int Progress() const { return progress_; }
  // Stores the value clamped to MinValue..MaxValue. Redraws at once (before
  // returning) when the percentage shown changes, and only then, and then
  // tells screen readers that the value changed (EVENT_OBJECT_VALUECHANGE).
  void SetProgress(int value);
  // The percentage shown.
  int PercentDone() const;
  // How many times the gauge has been drawn, for the tests of SetProgress.
  int Paints() const { return paints_; }

  void SetColors(COLORREF fore, COLORREF back);
  void SetFont(HFONT font);
  // The name a screen reader gives the gauge; none at first.
  void SetAccessibleName(std::wstring name) { accessibleTraits_.name = std::move(name); }

  // Draws the gauge as it stands into `dc`, at the gauge's client size.
  void Draw(HDC dc) const;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND handle_ = nullptr;
  HFONT font_ = nullptr;
  // Kept whole, so that answering a screen reader copies nothing.
  AccessibleTraits accessibleTraits_;
  int minValue_ = 0;
  int maxValue_ = 100;
  int progress_ = 0;
  COLORREF foreColor_ = RGB(0, 0, 0);
  COLORREF backColor_ = RGB(255, 255, 255);
  int paints_ = 0;
};

}  // namespace win
