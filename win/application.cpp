#include "win/application.h"

#include <cstdlib>
#include <new>
#include <vector>

#include <oleacc.h>

#include "batch/memory_reserve.h"
#include "engine/code_pages.h"
#include "engine/failure_causes.h"
#include "front/form_texts.h"
#include "front/line_breaks.h"
#include "win/accessibility.h"

namespace win {
namespace {

// A window has no console of its own: the standard error, where it was
// given one, is all that may be told with no memory. The lines are UTF-8
// bytes, as the command line's on a redirected stream.
[[noreturn]] void EndOutOfMemory() { batch::EndOutOfMemory(EXIT_FAILURE); }

// Returns the text of a box owned by `owner` with line breaks in the words
// too wide for half the width of the owner's monitor, in the font of
// message boxes: the box lays out what is left and stays within the screen.
std::wstring FittedToTheScreen(HWND owner, std::wstring text) {
  const UINT dpi = owner != nullptr ? ::GetDpiForWindow(owner) : ::GetDpiForSystem();
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi) ||
      !::GetMonitorInfoW(::MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY), &monitor))
    return text;
  const int widest = (monitor.rcWork.right - monitor.rcWork.left) / 2;
  const HDC dc = ::CreateCompatibleDC(nullptr);
  const HFONT font = ::CreateFontIndirectW(&metrics.lfMessageFont);
  const HGDIOBJ old = ::SelectObject(dc, font);
  const auto width = [dc](std::wstring_view piece) {
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, piece.data(), static_cast<int>(piece.size()), &extent);
    return static_cast<int>(extent.cx);
  };
  text = front::WithLineBreaksInWideWords<wchar_t>(text, width, widest, L"\n");
  ::SelectObject(dc, old);
  ::DeleteObject(font);
  ::DeleteDC(dc);
  return text;
}

// While a box of ShowMessageBox opens: the text a screen reader is to read
// in it, the message as written. The box shows a copy with line breaks in
// long words, and the system's object would read those breaks out in the
// middle of a path.
class PlainTextForTheBox {
 public:
  explicit PlainTextForTheBox(const std::wstring& text, HWND* shown = nullptr)
      : text_(text), shown_(shown), outer_(pending_), hook_(::SetWindowsHookExW(WH_CBT, Activated, nullptr, ::GetCurrentThreadId())) {
    pending_ = this;
  }
  PlainTextForTheBox(const PlainTextForTheBox&) = delete;
  PlainTextForTheBox& operator=(const PlainTextForTheBox&) = delete;
  ~PlainTextForTheBox() {
    if (hook_ != nullptr) ::UnhookWindowsHookEx(hook_);
    pending_ = outer_;
  }

 private:
  // The box is activated once its controls are made; its text is the
  // static control 0xFFFF.
  static LRESULT CALLBACK Activated(int code, WPARAM wParam, LPARAM lParam) {
    PlainTextForTheBox* self = pending_;
    if (code == HCBT_ACTIVATE && self != nullptr && !self->named_) {
      const auto box = reinterpret_cast<HWND>(wParam);
      wchar_t name[8] = {};
      ::GetClassNameW(box, name, 8);
      const HWND text = ::GetDlgItem(box, 0xFFFF);
      if (std::wstring_view(name) == L"#32770" && text != nullptr) {
        // A hook procedure, which no exception may leave: without the memory
        // for it, the box keeps the system's name for its text.
        try {
          SetAccessibleTraits(text, AccessibleTraits(self->text_, ROLE_SYSTEM_STATICTEXT));
        } catch (const std::bad_alloc&) {
        }
        self->named_ = true;
        if (self->shown_ != nullptr) *self->shown_ = box;
      }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
  }

  static inline thread_local PlainTextForTheBox* pending_ = nullptr;
  const std::wstring& text_;
  HWND* shown_;
  PlainTextForTheBox* outer_;
  HHOOK hook_;
  bool named_ = false;
};

}  // namespace

std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(1251, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(1251, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string Target(std::wstring_view text) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  return engine::WideToTarget(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

bool TargetCanSpell(std::wstring_view text) { return Wide(Target(text)) == text; }

void InstallMemoryReserve() {
  if (!batch::InstallMemoryReserve(EndOutOfMemory)) EndOutOfMemory();
}

std::wstring WideWindowText(HWND window) {
  std::vector<wchar_t> text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1);
  const int length = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  return std::wstring(text.data(), static_cast<std::size_t>(length));
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {

UINT IconStyle(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Error:
      return MB_ICONERROR;
    case BoxIcon::Information:
      return MB_ICONINFORMATION;
    case BoxIcon::Warning:
      return MB_ICONWARNING;
    case BoxIcon::None:
      break;
  }
  return 0;
}

int ShowBox(HWND owner, std::string_view text, std::string_view caption, UINT style, HWND* open) {
  const std::wstring plain = Wide(text);
  const PlainTextForTheBox forScreenReaders(plain, open);
  const int answer = ::MessageBoxW(owner, FittedToTheScreen(owner, plain).c_str(), Wide(caption).c_str(), style);
  if (open != nullptr) *open = nullptr;
  return answer;
}

}  // namespace

void ShowMessageBox(HWND owner, std::string_view text, std::string_view caption, BoxIcon icon) {
  ShowBox(owner, text, caption, MB_OK | IconStyle(icon), nullptr);
}

bool AskYesNo(HWND owner, std::string_view text, std::string_view caption, HWND* open) {
  return ShowBox(owner, text, caption, MB_YESNO | MB_ICONQUESTION, open) == IDYES;
}

void ShowException(HWND owner, const std::exception& failure) {
  ShowMessageBox(owner, front::WithFinalPeriod(engine::FailureText(failure)), front::ApplicationTitle,
                 BoxIcon::Error);
}

}  // namespace win
