#include "win/gauge.h"

#include <algorithm>
#include <string>
#include <utility>

#include <oleacc.h>

#include "front/form_texts.h"
#include "win/accessibility.h"

namespace win {
namespace {

constexpr wchar_t ClassName[] = L"UlvarGauge";

// A device context and bitmap off screen, released on every path.
class OffScreen {
 public:
  OffScreen(HDC screen, int width, int height)
      : dc_(::CreateCompatibleDC(screen)), bitmap_(::CreateCompatibleBitmap(screen, width, height)) {
    old_ = ::SelectObject(dc_, bitmap_);
  }
  OffScreen(const OffScreen&) = delete;
  OffScreen& operator=(const OffScreen&) = delete;
  ~OffScreen() {
    ::SelectObject(dc_, old_);
    ::DeleteObject(bitmap_);
    ::DeleteDC(dc_);
  }
  HDC Dc() const { return dc_; }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

void Fill(HDC dc, const RECT& area, COLORREF color) {
  ::SetBkColor(dc, color);
  ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
}

std::wstring TextOf(int percent) {
  const std::string narrow = front::GaugeText(percent);
  return std::wstring(narrow.begin(), narrow.end());
}

TGauge* GaugeOf(HWND window) { return reinterpret_cast<TGauge*>(::GetWindowLongPtrW(window, GWLP_USERDATA)); }

// What a screen reader reads as the gauge's value: the text it shows.
std::wstring ShownText(HWND window) {
  const TGauge* gauge = GaugeOf(window);
  return gauge != nullptr ? TextOf(gauge->PercentDone()) : std::wstring();
}

}  // namespace

TGauge::TGauge(HWND parent, int x, int y, int width, int height)
    : accessibleTraits_(std::wstring(), ROLE_SYSTEM_PROGRESSBAR, ShownText) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  if (!::GetClassInfoW(instance, ClassName, &windowClass)) {
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = ClassName;
    ::RegisterClassW(&windowClass);
  }
  handle_ = ::CreateWindowExW(0, ClassName, L"", WS_CHILD | WS_VISIBLE, x, y, width, height, parent, nullptr,
                              instance, this);
}

int TGauge::PercentDone() const { return front::GaugePercent(minValue_, maxValue_, progress_); }

void TGauge::SetProgress(int value) {
  const int shownBefore = PercentDone();
  progress_ = std::clamp(value, minValue_, maxValue_);
  if (PercentDone() == shownBefore) return;
  ::InvalidateRect(handle_, nullptr, FALSE);
  ::UpdateWindow(handle_);
  ::NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, handle_, OBJID_CLIENT, CHILDID_SELF);
}

void TGauge::SetColors(COLORREF fore, COLORREF back) {
  foreColor_ = fore;
  backColor_ = back;
  ::InvalidateRect(handle_, nullptr, FALSE);
}

void TGauge::SetFont(HFONT font) {
  font_ = font;
  ::InvalidateRect(handle_, nullptr, FALSE);
}

void TGauge::Draw(HDC dc) const {
  RECT client{};
  ::GetClientRect(handle_, &client);
  Fill(dc, client, RGB(0, 0, 0));
  const RECT inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
  if (inner.right <= inner.left || inner.bottom <= inner.top) return;
  Fill(dc, inner, backColor_);
  const RECT bar{inner.left, inner.top, inner.left + (inner.right - inner.left) * PercentDone() / 100, inner.bottom};
  if (bar.right > bar.left) Fill(dc, bar, foreColor_);

  // The glyphs are drawn white on black into a mask, which is then XORed
  // onto the picture: white becomes black and navy (0, 0, 128) becomes
  // (255, 255, 127). The font is not antialiased, or an edge pixel would be
  // inverted whole and the glyphs would smear.
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  OffScreen mask(dc, width, height);
  Fill(mask.Dc(), client, RGB(0, 0, 0));
  LOGFONTW face{};
  ::GetObjectW(font_ != nullptr ? font_ : ::GetStockObject(DEFAULT_GUI_FONT), sizeof face, &face);
  face.lfQuality = NONANTIALIASED_QUALITY;
  const HFONT plain = ::CreateFontIndirectW(&face);
  const HGDIOBJ oldFont = ::SelectObject(mask.Dc(), plain);
  ::SetTextColor(mask.Dc(), RGB(255, 255, 255));
  ::SetBkMode(mask.Dc(), TRANSPARENT);
  const std::wstring text = TextOf(PercentDone());
  RECT textArea = inner;
  ::DrawTextW(mask.Dc(), text.c_str(), static_cast<int>(text.size()), &textArea,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  ::SelectObject(mask.Dc(), oldFont);
  ::DeleteObject(plain);
  ::BitBlt(dc, 0, 0, width, height, mask.Dc(), 0, 0, SRCINVERT);
}

LRESULT CALLBACK TGauge::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* gauge = GaugeOf(window);
  switch (message) {
    case WM_GETOBJECT:
      if (gauge != nullptr) {
        if (const LRESULT answer = AccessibleAnswer(window, wParam, lParam, gauge->accessibleTraits_)) return answer;
      }
      return ::DefWindowProcW(window, message, wParam, lParam);
    case WM_NCDESTROY:
      // A screen reader may still hold the gauge's object; its value is asked
      // of a gauge no more.
      ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return ::DefWindowProcW(window, message, wParam, lParam);
    case WM_ERASEBKGND:
      return 1;  // every pixel is drawn by WM_PAINT
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      const HDC dc = ::BeginPaint(window, &paint);
      if (gauge != nullptr) {
        // Drawn whole off screen and copied in one step, so the bar never
        // flickers while a run moves it many times a second.
        RECT client{};
        ::GetClientRect(window, &client);
        OffScreen picture(dc, client.right, client.bottom);
        gauge->Draw(picture.Dc());
        ::BitBlt(dc, 0, 0, client.right, client.bottom, picture.Dc(), 0, 0, SRCCOPY);
        ++gauge->paints_;
      }
      ::EndPaint(window, &paint);
      return 0;
    }
    default:
      return ::DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace win
