// Answers the modal windows that a test makes the Win32 program open, one
// after the other, and writes down what each message box showed, as
// "caption | icon | text". A thread timer polls for a dialog window of the
// test's thread, so the answers come from inside the modal loop of
// MessageBoxW, IFileOpenDialog::Show or GetOpenFileNameW, the way a user's
// click would. Helpers below read and fill in the open dialogs.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>

namespace testing_support {

inline std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Handles the messages waiting for the test's thread, as the program's own
// loop would, and returns when none is left.
inline void ProcessWaiting() {
  MSG message{};
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

// "error", "information" or "no icon": the icon a message box shows.
inline std::wstring IconOf(HWND box) {
  std::wstring name = L"no icon";
  ::EnumChildWindows(
      box,
      [](HWND child, LPARAM found) -> BOOL {
        const auto style = static_cast<DWORD>(::GetWindowLongPtrW(child, GWL_STYLE));
        const auto icon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
        if ((style & SS_TYPEMASK) != SS_ICON || !::IsWindowVisible(child) || icon == nullptr) return TRUE;
        auto& name = *reinterpret_cast<std::wstring*>(found);
        if (icon == ::LoadIconW(nullptr, IDI_ERROR)) name = L"error";
        else if (icon == ::LoadIconW(nullptr, IDI_INFORMATION)) name = L"information";
        else name = L"other icon";
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&name));
  return name;
}

// The message text of a box: its static control 0xFFFF, as Windows and Wine
// both make it.
inline std::wstring Describe(HWND box) {
  return TextOf(box) + L" | " + IconOf(box) + L" | " + TextOf(::GetDlgItem(box, 0xFFFF));
}

// The open dialogs. Both the Common Item Dialog and the classic one keep the
// classic identifiers for the name field, the file type box and the
// buttons; only the classic one has the "Look in" box above its list.
inline bool IsClassicOpenDialog(HWND dialog) { return ::GetDlgItem(dialog, cmb2) != nullptr; }

// The name field: an edit control, or a combo box in the classic dialog.
inline HWND NameField(HWND dialog) {
  const HWND field = ::GetDlgItem(dialog, cmb13);
  return field != nullptr ? field : ::GetDlgItem(dialog, edt1);
}

// The file type the dialog shows, as in its box.
inline std::wstring FileTypeShown(HWND dialog) { return TextOf(::GetDlgItem(dialog, cmb1)); }

// The names the dialog's list shows, in its order.
inline std::vector<std::wstring> ListedNames(HWND dialog) {
  HWND list = nullptr;
  ::EnumChildWindows(
      dialog,
      [](HWND child, LPARAM found) -> BOOL {
        wchar_t name[32] = {};
        ::GetClassNameW(child, name, 32);
        if (std::wstring(name) != WC_LISTVIEWW) return TRUE;
        *reinterpret_cast<HWND*>(found) = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&list));
  std::vector<std::wstring> names;
  const auto count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int item = 0; item < count; ++item) {
    wchar_t text[MAX_PATH] = {};
    LVITEMW row{};
    row.iSubItem = 0;
    row.pszText = text;
    row.cchTextMax = MAX_PATH;
    ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&row));
    names.emplace_back(text);
  }
  return names;
}

// True when a dialog of its program's own lies within the dialog: what the
// classic dialog makes to run a hook or a template.
inline bool HoldsAChildDialog(HWND dialog) {
  bool found = false;
  ::EnumChildWindows(
      dialog,
      [](HWND child, LPARAM result) -> BOOL {
        wchar_t name[16] = {};
        ::GetClassNameW(child, name, 16);
        if (std::wstring(name) != L"#32770") return TRUE;
        *reinterpret_cast<bool*>(result) = true;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

class DialogWatcher {
 public:
  using Answer = std::function<void(HWND dialog)>;

  DialogWatcher() {
    active_ = this;
    timer_ = ::SetTimer(nullptr, 0, 20, Poll);
  }
  DialogWatcher(const DialogWatcher&) = delete;
  DialogWatcher& operator=(const DialogWatcher&) = delete;
  ~DialogWatcher() {
    ::KillTimer(nullptr, timer_);
    active_ = nullptr;
  }

  // What the next dialog gets, in turn; once these are used up, a message
  // box is answered by clicking OK.
  void Then(Answer answer) { answers_.push_back(std::move(answer)); }
  // Runs when a message box opens, before it is answered (to look at the
  // window behind it).
  std::function<void()> onBox;

  std::vector<std::wstring> seen;

  // Clicks a dialog's button as the user would.
  static void Click(HWND dialog, int id) {
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
  }
  // Types a name into an open dialog's name field and clicks its Open button.
  static void Confirm(HWND dialog, const std::wstring& name) {
    ::SetWindowTextW(NameField(dialog), name.c_str());
    Click(dialog, IDOK);
  }

 private:
  static HWND FindDialog() {
    HWND found = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM result) -> BOOL {
          wchar_t name[16] = {};
          ::GetClassNameW(window, name, 16);
          if (std::wstring(name) != L"#32770" || !::IsWindowVisible(window)) return TRUE;
          *reinterpret_cast<HWND*>(result) = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  }

  static void CALLBACK Poll(HWND, UINT, UINT_PTR, DWORD) {
    DialogWatcher* self = active_;
    const HWND dialog = self != nullptr ? FindDialog() : nullptr;
    // Marked on the window itself: a handle may come again for a later box.
    if (dialog == nullptr || ::GetPropW(dialog, L"UlvarTestAnswered") != nullptr) return;
    ::SetPropW(dialog, L"UlvarTestAnswered", reinterpret_cast<HANDLE>(1));
    const bool isBox = ::GetDlgItem(dialog, 0xFFFF) != nullptr;
    if (isBox) {
      self->seen.push_back(Describe(dialog));
      if (self->onBox) self->onBox();
    }
    if (!self->answers_.empty()) {
      Answer answer = std::move(self->answers_.front());
      self->answers_.pop_front();
      answer(dialog);
    } else if (isBox) {
      Click(dialog, IDOK);
    }
  }

  static inline DialogWatcher* active_ = nullptr;
  UINT_PTR timer_ = 0;
  std::deque<Answer> answers_;
};

}  // namespace testing_support
