#include "win/main_window.h"

#include <commctrl.h>
#include <oleacc.h>
#include <shellapi.h>

#include <exception>
#include <initializer_list>
#include <optional>
#include <tuple>
#include <utility>

#include "front/batch_window_texts.h"
#include "front/form_texts.h"
#include "front/open_dialog.h"
#include "front/pasted_path.h"
#include "win/accessibility.h"
#include "win/application.h"
#include "win/open_dialog.h"
#include "win/resources.h"
#include "win/wic_image.h"

namespace win {
namespace {

constexpr wchar_t ClassName[] = L"UlvarForm1";
constexpr COLORREF White = RGB(255, 255, 255);
constexpr COLORREF Navy = RGB(0, 0, 128);

// Where the window and its controls go, at 96 dots per inch.
constexpr POINT FormPosition{159, 222};
constexpr SIZE FormClientSize{287, 139};
constexpr RECT Label1Bounds{8, 10, 8 + 183, 10 + 16};
constexpr RECT Image1Bounds{12, 67, 12 + 105, 67 + 34};
constexpr RECT ProgressbarBounds{8, 112, 8 + 273, 112 + 20};
constexpr RECT Edit1Bounds{8, 32, 8 + 241, 32 + 24};
constexpr RECT Button1Bounds{258, 32, 258 + 23, 32 + 23};
constexpr RECT Button2Bounds{144, 66, 144 + 137, 66 + 33};
constexpr RECT Memo1Bounds{232, 8, 232 + 17, 8 + 17};

constexpr DWORD FormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;  // fixed size, close box only

constexpr UINT_PTR DropSubclassId = 0x5544;  // "UD"

int Scaled(int pixels, UINT dpi) { return ::MulDiv(pixels, static_cast<int>(dpi), 96); }

void Place(HWND control, const RECT& bounds, UINT dpi) {
  ::SetWindowPos(control, nullptr, Scaled(bounds.left, dpi), Scaled(bounds.top, dpi),
                 Scaled(bounds.right - bounds.left, dpi), Scaled(bounds.bottom - bounds.top, dpi),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// A font by face and character height in pixels at 96 dots per inch.
HFONT MakeFont(const wchar_t* face, int pixels, bool bold, BYTE charset, UINT dpi) {
  return ::CreateFontW(-Scaled(pixels, dpi), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, charset,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

// Returns a copy of a bitmap drawn at another size, smoothed; the caller
// deletes it.
HBITMAP ScaledBitmap(HBITMAP source, int width, int height) {
  BITMAP original{};
  ::GetObjectW(source, sizeof original, &original);
  const HDC screen = ::GetDC(nullptr);
  const HDC from = ::CreateCompatibleDC(screen);
  const HDC to = ::CreateCompatibleDC(screen);
  const HBITMAP scaled = ::CreateCompatibleBitmap(screen, width, height);
  const HGDIOBJ oldFrom = ::SelectObject(from, source);
  const HGDIOBJ oldTo = ::SelectObject(to, scaled);
  ::SetStretchBltMode(to, HALFTONE);
  ::SetBrushOrgEx(to, 0, 0, nullptr);
  ::StretchBlt(to, 0, 0, width, height, from, 0, 0, original.bmWidth, original.bmHeight, SRCCOPY);
  ::SelectObject(from, oldFrom);
  ::SelectObject(to, oldTo);
  ::DeleteDC(from);
  ::DeleteDC(to);
  ::ReleaseDC(nullptr, screen);
  return scaled;
}

void DeleteFont(HFONT& font) {
  if (font != nullptr) ::DeleteObject(font);
  font = nullptr;
}

HWND MakeControl(HWND parent, const wchar_t* windowClass, const std::wstring& text, DWORD style, int id,
                 DWORD extended = 0) {
  return ::CreateWindowExW(extended, windowClass, text.c_str(), WS_CHILD | style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
}

// Hands files dropped on a control to the window, so that a drop anywhere
// on it is a drop on the field.
LRESULT CALLBACK PassDropsToTheWindow(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (message == WM_DROPFILES) return ::SendMessageW(::GetParent(control), WM_DROPFILES, wParam, lParam);
  if (message == WM_NCDESTROY) ::RemoveWindowSubclass(control, PassDropsToTheWindow, DropSubclassId);
  return ::DefSubclassProc(control, message, wParam, lParam);
}

// Returns the full form of a path, "" for "": a folder that the dialog
// receives and compares.
std::wstring FullPath(const std::wstring& path) {
  if (path.empty()) return {};
  std::wstring full(::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr), L'\0');
  full.resize(::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
  return full;
}

}  // namespace

TForm1::TForm1() {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  if (!::GetClassInfoExW(instance, ClassName, &windowClass)) {
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    windowClass.hIcon = ::LoadIconW(instance, L"MAINICON");
    windowClass.hIconSm = static_cast<HICON>(::LoadImageW(instance, L"MAINICON", IMAGE_ICON, 16, 16, 0));
    windowClass.lpszClassName = ClassName;
    ::RegisterClassExW(&windowClass);
  }
  white_ = ::CreateSolidBrush(White);
  logo_ = DecodeJpegResource(ULVAR_LOGO_JPEG);

  // Sized once it is made, for the resolution of the monitor it is on,
  // which may differ from the system's.
  handle_ = ::CreateWindowExW(0, ClassName, Wide(front::FormCaption).c_str(), FormStyle, FormPosition.x,
                              FormPosition.y, 0, 0, nullptr, nullptr, instance, this);

  Label1 = MakeControl(handle_, L"STATIC", Wide(front::LabelCaption), WS_VISIBLE | SS_LEFT | SS_NOPREFIX, Label1Id);
  Image1 = MakeControl(handle_, L"STATIC", L"", WS_VISIBLE | SS_BITMAP, Image1Id);
  progressbar = std::make_unique<TGauge>(handle_, 0, 0, 0, 0);
  ::SetWindowLongPtrW(progressbar->Handle(), GWLP_ID, ProgressbarId);
  progressbar->SetColors(Navy, White);
  Edit1 = MakeControl(handle_, L"EDIT", L"", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, Edit1Id, WS_EX_CLIENTEDGE);
  Button1 = MakeControl(handle_, L"BUTTON", Wide(front::BrowseCaption), WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                        Button1Id);
  Button2 = MakeControl(handle_, L"BUTTON", Wide(front::ConvertCaption), WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                        Button2Id);
  Memo1 = MakeControl(handle_, L"EDIT", L"", ES_MULTILINE, Memo1Id);
  // No length limit of the program's own: the edit control's default is
  // 32767 characters.
  ::SendMessageW(Edit1, EM_SETLIMITTEXT, 0, 0);
  MakeAccessible();

  const UINT dpi = ::GetDpiForWindow(handle_);
  RECT outer{0, 0, Scaled(FormClientSize.cx, dpi), Scaled(FormClientSize.cy, dpi)};
  ::AdjustWindowRectExForDpi(&outer, FormStyle, FALSE, 0, dpi);
  ::SetWindowPos(handle_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Layout(dpi);
  focused_ = Edit1;
  // Whichever control a drop lands on, the system hands it to the control
  // itself when that accepts files, or else to the nearest window above it
  // that does; either way it reaches DropFiles.
  ::DragAcceptFiles(handle_, TRUE);
  for (const HWND control : {Label1, Image1, progressbar->Handle(), Edit1, Button1, Button2}) {
    ::DragAcceptFiles(control, TRUE);
    ::SetWindowSubclass(control, PassDropsToTheWindow, DropSubclassId, 0);
  }
}

void TForm1::MakeAccessible() {
  // A screen reader names a field by the static text right before it in
  // z-order, the system's rule (and Wine's): the label goes there, past the
  // logo and the gauge made between them. The field keeps the system's own
  // object, which UI Automation reads its text through.
  ::SetWindowPos(Label1, progressbar->Handle(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // The roles are stated for every control: not every system's object for
  // a static or a button knows its role (Wine's calls each a client area).
  SetAccessibleTraits(Label1, AccessibleTraits(L"", ROLE_SYSTEM_STATICTEXT));
  SetAccessibleTraits(Image1, AccessibleTraits(Wide(front::LogoAccessibleName), ROLE_SYSTEM_GRAPHIC));
  SetAccessibleTraits(Button1, AccessibleTraits(Wide(front::BrowseAccessibleName), ROLE_SYSTEM_PUSHBUTTON, nullptr,
                                                Wide(front::BrowseAccessibleDescription)));
  SetAccessibleTraits(Button2, AccessibleTraits(L"", ROLE_SYSTEM_PUSHBUTTON));
  progressbar->SetAccessibleName(Wide(front::GaugeAccessibleName));
}

TForm1::~TForm1() {
  if (::IsWindow(handle_)) {
    ::SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
    ::DestroyWindow(handle_);
  }
  for (HFONT* font : {&defaultFont_, &labelFont_, &buttonFont_, &convertFont_}) DeleteFont(*font);
  if (logo_ != nullptr) ::DeleteObject(logo_);
  if (scaledLogo_ != nullptr) ::DeleteObject(scaledLogo_);
  for (HICON icon : {smallIcon_, bigIcon_})
    if (icon != nullptr) ::DestroyIcon(icon);
  if (white_ != nullptr) ::DeleteObject(white_);
}

void TForm1::Layout(UINT dpi) {
  for (HFONT* font : {&defaultFont_, &labelFont_, &buttonFont_, &convertFont_}) DeleteFont(*font);
  defaultFont_ = MakeFont(L"MS Sans Serif", 11, false, DEFAULT_CHARSET, dpi);
  labelFont_ = MakeFont(L"Arial", 13, true, RUSSIAN_CHARSET, dpi);
  buttonFont_ = MakeFont(L"Arial", 16, true, RUSSIAN_CHARSET, dpi);
  convertFont_ = MakeFont(L"Arial", 16, true, ANSI_CHARSET, dpi);

  const auto setFont = [](HWND control, HFONT font) {
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  };
  setFont(Label1, labelFont_);
  setFont(Edit1, labelFont_);
  setFont(Button1, buttonFont_);
  setFont(Button2, convertFont_);
  setFont(Memo1, defaultFont_);
  progressbar->SetFont(defaultFont_);

  Place(Label1, Label1Bounds, dpi);
  ShowLabel(WideWindowText(Label1));
  // The picture grows with the rest, as in the Qt twin; drawn at its size
  // once, not stretched at every paint.
  const HBITMAP oldLogo = scaledLogo_;
  scaledLogo_ = dpi == 96 ? nullptr
                          : ScaledBitmap(logo_, Scaled(Image1Bounds.right - Image1Bounds.left, dpi),
                                         Scaled(Image1Bounds.bottom - Image1Bounds.top, dpi));
  const HBITMAP shownLogo = scaledLogo_ != nullptr ? scaledLogo_ : logo_;
  ::SendMessageW(Image1, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(shownLogo));
  if (oldLogo != nullptr) ::DeleteObject(oldLogo);
  Place(Image1, Image1Bounds, dpi);
  // The title bar's and the task bar's icons at this resolution's sizes.
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  for (auto [which, metric, icon] :
       {std::tuple{ICON_SMALL, SM_CXSMICON, &smallIcon_}, std::tuple{ICON_BIG, SM_CXICON, &bigIcon_}}) {
    const int size = ::GetSystemMetricsForDpi(metric, dpi);
    const HICON old = *icon;
    *icon = static_cast<HICON>(::LoadImageW(instance, L"MAINICON", IMAGE_ICON, size, size, 0));
    ::SendMessageW(handle_, WM_SETICON, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(*icon));
    if (old != nullptr) ::DestroyIcon(old);
  }
  Place(progressbar->Handle(), ProgressbarBounds, dpi);
  Place(Edit1, Edit1Bounds, dpi);
  Place(Button1, Button1Bounds, dpi);
  Place(Button2, Button2Bounds, dpi);
  Place(Memo1, Memo1Bounds, dpi);
}

void TForm1::ShowLabel(const std::wstring& text) {
  ::SetWindowTextW(Label1, text.c_str());
  // The label takes the size of its text, as the Qt twin's adjustSize.
  if (const HDC dc = ::GetDC(Label1)) {
    const HGDIOBJ old = ::SelectObject(dc, labelFont_);
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    ::SelectObject(dc, old);
    ::ReleaseDC(Label1, dc);
    ::SetWindowPos(Label1, nullptr, 0, 0, extent.cx, extent.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

bool TForm1::TakeDialogMessage(MSG& message) {
  if (message.message == WM_KEYUP && message.wParam == VK_RETURN) enterHeld_ = false;
  if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN && message.hwnd == Edit1) {
    // Enter in the field converts, as "Конвертировать" does: not inside a
    // run, and once a press, not at the repeats of a held key, which would
    // start a run again each time its box closed. Not every system marks
    // as repeats those that follow a box (Wine does not), so a key still
    // down when the run is over is awaited up.
    const bool repeated = (HIWORD(message.lParam) & KF_REPEAT) != 0;
    if (!repeated && !enterHeld_ && !busy_) {
      Button2Click();
      enterHeld_ = ::GetKeyState(VK_RETURN) < 0;
    }
    return true;
  }
  return ::IsDialogMessageW(handle_, &message) != 0;
}

template <typename Handler>
void TForm1::RunClickHandler(Handler handler) {
  front::RunClickHandler(
      inHandler_, closeRequested_, handler, [this](const std::exception& failure) { ShowException(handle_, failure); },
      [this] { ::DestroyWindow(handle_); });
}

void TForm1::Button1Click() {
  RunClickHandler([this] {
    // Where front/open_dialog.h says; in the folder of the name confirmed
    // last, its name field holds that name.
    const std::wstring_view separators = L"\\/";
    const std::wstring lastFolder(front::FolderPart<wchar_t>(lastFileName_, separators));
    const std::wstring start = FullPath(front::DialogStartFolder<wchar_t>(
        WideWindowText(Edit1), lastFolder, separators, [](const std::wstring& folder) { return IsFolder(folder); }));
    const bool inLastFolder = !start.empty() && start == FullPath(lastFolder);
    const std::vector<std::wstring> chosen =
        AskForTextFiles(handle_, start, inLastFolder ? lastFileName_.substr(lastFolder.size()) : std::wstring());
    if (chosen.empty()) return;
    lastFileName_ = chosen.front();
    // Several picked are a batch.
    if (chosen.size() > 1) {
      RunBatch(chosen);
      return;
    }
    if (!Spellable(lastFileName_)) return;
    const std::string path = Target(lastFileName_);
    if (!engine::FileIsPresent(path)) return;
    ::SetWindowTextW(Edit1, Wide(path).c_str());
    FocusConvertButton();
  });
}

void TForm1::DropFiles(HDROP drop) {
  const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  std::vector<std::wstring> paths;
  for (UINT i = 0; i < count; ++i) {
    std::wstring path(::DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
    path.resize(::DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
    paths.push_back(std::move(path));
  }
  ::DragFinish(drop);
  // A drop that arrives while a run handles waiting events waits for nothing.
  if (paths.empty() || busy_) return;
  RunClickHandler([&] { TakeFiles(paths); });
}

void TForm1::OpenFiles(const std::vector<std::wstring>& paths) {
  if (paths.empty()) return;
  RunClickHandler([&] {
    // The window does not show the folder it was started in.
    std::vector<std::wstring> full;
    for (const std::wstring& path : paths) full.push_back(FullPath(path));
    if (TakeFiles(full)) FocusConvertButton();
  });
}

bool TForm1::TakeFiles(const std::vector<std::wstring>& paths) {
  if (paths.size() == 1 && !IsFolder(paths.front())) return TakeFile(paths.front());
  RunBatch(paths);
  return false;
}

void TForm1::FocusConvertButton() {
  // As when Tab brings the focus there: the dialog keys take the focused
  // push button for the one that Enter presses, and ".." no longer looks
  // like it. Focused now if the window is active, else when it is activated.
  ::SendMessageW(Button1, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  ::SendMessageW(Button2, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  focused_ = Button2;
  if (::GetActiveWindow() == handle_) ::SetFocus(Button2);
}

bool TForm1::TakeFile(const std::wstring& path) {
  if (!Spellable(path)) return false;
  // What Explorer names may still be a folder, or be gone.
  const std::string target = Target(path);
  if (!engine::FileIsPresent(target)) {
    ShowError(engine::MissingFileText(target));
    return false;
  }
  ::SetWindowTextW(Edit1, Wide(target).c_str());
  return true;
}

void TForm1::Button2Click() {
  RunClickHandler([this] {
    const std::wstring text = WideWindowText(Edit1);
    if (!Spellable(text)) return;
    std::string path = Target(text);
    // A path pasted as a file manager gives it (in quotes, as a file://
    // URI) names the file it was copied from; the field shows which.
    if (const std::optional<std::string> meant = front::PastedPath(path); meant && *meant != path) {
      path = *meant;
      ::SetWindowTextW(Edit1, Wide(path).c_str());
    }
    engine::ConvertFile(path, buffer_, *this);
  });
}

bool TForm1::Spellable(const std::wstring& path) {
  if (TargetCanSpell(path)) return true;
  ShowError(std::string(engine::UnspellableNameText));
  return false;
}

void TForm1::ShowError(const std::string& text) {
  ShowMessageBox(handle_, text, front::ErrorCaption, BoxIcon::Error);
}

void TForm1::ShowInfo(const std::string& text) {
  ShowMessageBox(handle_, text, front::InfoCaption, BoxIcon::Information);
}

void TForm1::ShowNotice(const std::string& text) {
  if (closeRequested_) return;
  ShowMessageBox(handle_, text, front::ApplicationTitle, BoxIcon::None);
}

void TForm1::BeginBusy() {
  // A disabled control loses the focus, and a box closing during the run
  // gives it back to no control: EndBusy returns it to the button.
  const HWND focus = ::GetFocus();
  focusBeforeRun_ = focus == Button1 || focus == Button2 ? focus : nullptr;
  ::EnableWindow(Button1, FALSE);
  ::EnableWindow(Button2, FALSE);
  busy_ = true;
  // Shown at once, not at the next move of the mouse.
  POINT cursor{};
  if (::GetCursorPos(&cursor) && ::WindowFromPoint(cursor) != nullptr &&
      (::WindowFromPoint(cursor) == handle_ || ::IsChild(handle_, ::WindowFromPoint(cursor))))
    ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
}

void TForm1::EndBusy() {
  ::EnableWindow(Button1, TRUE);
  ::EnableWindow(Button2, TRUE);
  if (focusBeforeRun_ != nullptr) {
    // Restored at once when the window is active, else when it is activated.
    focused_ = focusBeforeRun_;
    if (::GetActiveWindow() == handle_) ::SetFocus(focusBeforeRun_);
    focusBeforeRun_ = nullptr;
  }
  progressbar->SetProgress(0);
  busy_ = false;
  POINT cursor{};
  if (::GetCursorPos(&cursor)) ::SetCursorPos(cursor.x, cursor.y);  // the pointer is asked for anew
}

void TForm1::SetProgress(int percent) { progressbar->SetProgress(percent); }

void TForm1::ProcessEvents() {
  MSG message{};
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // The end of the program waits for the click handler; the message
      // goes back for the program's own loop.
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (TakeDialogMessage(message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

LRESULT CALLBACK TForm1::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* created = static_cast<TForm1*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    created->handle_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
  auto* form = reinterpret_cast<TForm1*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  return form->Handle(message, wParam, lParam);
}

LRESULT TForm1::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // Esc, as the dialog keys give it.
      if (LOWORD(wParam) == IDCANCEL && batch_ != nullptr) AskToStop();
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == Button1Id) Button1Click();
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == Button2Id) Button2Click();
      return 0;
    case WM_DROPFILES:
      DropFiles(reinterpret_cast<HDROP>(wParam));
      return 0;
    case BatchProgressMessage:
      ShowBatchProgress();
      return 0;
    case AsideEndedMessage:
      asideEnded_ = true;
      // The question whether to stop is moot once the batch has ended.
      if (stopQuestion_ != nullptr && batch_ != nullptr) ::EndDialog(stopQuestion_, IDNO);
      return 0;
    case WM_TIMER:
      if (wParam == FindingTimerId) {
        ::KillTimer(handle_, FindingTimerId);
        ShowLabel(Wide(front::FindingFilesText));
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
      // The label and the picture lie on the window's white.
      ::SetBkColor(reinterpret_cast<HDC>(wParam), White);
      return reinterpret_cast<LRESULT>(white_);
    case WM_CTLCOLOREDIT:
      ::SetTextColor(reinterpret_cast<HDC>(wParam), Navy);
      ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_WINDOW));
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
    case WM_SETCURSOR:
      if (busy_ && LOWORD(lParam) == HTCLIENT) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_ACTIVATE:
      // The control that had the focus gets it back; Edit1 the first time.
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = ::GetFocus();
        if (focus != nullptr && ::IsChild(handle_, focus)) focused_ = focus;
      } else if (focused_ != nullptr) {
        ::SetFocus(focused_);
      }
      return 0;
    case WM_DPICHANGED: {
      Layout(HIWORD(wParam));
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      ::SetWindowPos(handle_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      if (batch_ != nullptr) {
        if (AskToStop()) closeRequested_ = true;
        return 0;
      }
      if (inHandler_) {
        closeRequested_ = true;
        return 0;
      }
      ::DestroyWindow(handle_);
      return 0;
    case WM_DESTROY:
      if (OnDestroyed) OnDestroyed();
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(handle_, message, wParam, lParam);
}

}  // namespace win
