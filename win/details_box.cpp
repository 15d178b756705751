// The box with details of win/application.h: two dialogs made from
// templates in memory, laid out in dialog units, so that the system sizes
// them for the resolution and the font as it does its own boxes.
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include <oleacc.h>

#include "front/batch_window_texts.h"
#include "win/accessibility.h"
#include "win/application.h"

namespace win {
namespace {

// Ordinals of the predefined window classes, written after 0xFFFF in a control's class field in
// place of a class name.
constexpr WORD ButtonClass = 0x0080;
constexpr WORD EditClass = 0x0081;
constexpr WORD StaticClass = 0x0082;
constexpr int TextId = 0xFFFF;
constexpr int IconId = 0x0014;
// Ids of the program's own controls, chosen apart from IDOK, IDCANCEL and the two ids above.
constexpr int DetailsButtonId = 100;
constexpr int DetailsFieldId = 101;
constexpr wchar_t OkCaption[] = L"OK";

// A dialog's template as DialogBoxIndirectParamW reads it: the dialog, then
// each control on a DWORD boundary.
class DialogTemplate {
 public:
  // Words in the order a DLGTEMPLATE lays them out: style, extended style, count of controls, x,
  // y, width and height, menu, class, caption; DS_SHELLFONT then needs a point size and a font
  // name. The place 0,0 is left to DS_CENTER.
  DialogTemplate(const std::wstring& caption, short width, short height) {
    Add32(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SHELLFONT | DS_CENTER);
    Add32(0);
    // An index, not a pointer, to the count of controls, which each Control increments; the vector
    // may move its storage as it grows.
    count_ = words_.size();
    words_.push_back(0);
    for (const short value : {short{0}, short{0}, width, height}) words_.push_back(static_cast<WORD>(value));
    words_.push_back(0);  // no menu
    words_.push_back(0);  // the system's dialog class
    AddText(caption);
    words_.push_back(8);
    AddText(L"MS Shell Dlg");
  }

  void Control(WORD windowClass, int id, const std::wstring& text, DWORD style, short x, short y, short width,
               short height) {
    // Each control's item must start on a DWORD boundary. The header takes 26 words plus the
    // caption's length: a 7-character caption makes 33, and one zero word is padded.
    if (words_.size() % 2 != 0) words_.push_back(0);
    Add32(WS_CHILD | WS_VISIBLE | style);
    Add32(0);
    for (const short value : {x, y, width, height}) words_.push_back(static_cast<WORD>(value));
    // The id is stored as a WORD, so 0xFFFF and IDOK fit as they are.
    words_.push_back(static_cast<WORD>(id));
    words_.push_back(0xFFFF);
    words_.push_back(windowClass);
    AddText(text);
    words_.push_back(0);  // no creation data
    // The count of controls must match the items written, or the system reads past the last item
    // or misses one.
    ++words_[count_];
  }

  // The pointer holds only until the next Control call, which may move the words, and while the
  // template lives.
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Add32(DWORD value) {
    words_.push_back(LOWORD(value));
    words_.push_back(HIWORD(value));
  }
  void AddText(const std::wstring& text) {
    words_.insert(words_.end(), text.begin(), text.end());
    words_.push_back(0);
  }

  // Words, so that the template starts on the DWORD boundary it needs.
  std::vector<WORD> words_;
  std::size_t count_ = 0;
};

struct DetailsBox {
  std::wstring text;
  std::wstring caption;
  BoxIcon icon;
  // A reference to the caller's details; the box lives on the stack of ShowMessageBoxWithDetails
  // through both dialogs, so it stays valid.
  const std::wstring& details;
  std::wstring detailsName;
};

// For BoxIcon::None it gives nullptr, and the icon control is left empty.
LPCWSTR SystemIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Error:
      return IDI_ERROR;
    case BoxIcon::Information:
      return IDI_INFORMATION;
    case BoxIcon::Warning:
      return IDI_WARNING;
    case BoxIcon::None:
      break;
  }
  return nullptr;
}

// Moves a control down by `pixels`.
void MoveDown(HWND dialog, int id, int pixels) {
  // GetWindowRect gives screen coordinates; both corners are mapped into the dialog's client area,
  // where SetWindowPos places a child.
  const HWND control = ::GetDlgItem(dialog, id);
  RECT bounds{};
  ::GetWindowRect(control, &bounds);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&bounds), 2);
  ::SetWindowPos(control, nullptr, bounds.left, bounds.top + pixels, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK DetailsProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      // The DetailsBox that ShowDetails passed through DialogBoxIndirectParamW.
      const auto* box = reinterpret_cast<const DetailsBox*>(lParam);
      const HWND field = ::GetDlgItem(dialog, DetailsFieldId);
      ::SendMessageW(field, EM_SETLIMITTEXT, 0, 0);
      ::SetWindowTextW(field, box->details.c_str());
      try {
        // WideWindowText is called anew on each request, so the screen reader gets the field's
        // text as it is then.
        SetAccessibleTraits(field, AccessibleTraits(box->detailsName, ROLE_SYSTEM_TEXT, WideWindowText));
      } catch (const std::bad_alloc&) {
        // The field keeps the system's name.
      }
      ::SetFocus(field);
      ::SendMessageW(field, EM_SETSEL, 0, 0);
      // FALSE, since focus was set here: TRUE would make the system put focus itself.
      return FALSE;
    }
    case WM_COMMAND:
      // Esc comes as IDCANCEL and closes the dialog as OK does; either way the result is IDOK.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) ::EndDialog(dialog, IDOK);
      return TRUE;
    default:
      return FALSE;
  }
}

void ShowDetails(HWND owner, const DetailsBox& box) {
  // In dialog units: a 7-unit margin round the field (7 + 306 + 7 = 320), and OK at 320 - 7 - 50 =
  // 263, at 175 = 7 + 160 + 8, leaving 7 below (175 + 14 + 7 = 196).
  DialogTemplate dialog(box.caption, 320, 196);
  dialog.Control(EditClass, DetailsFieldId, L"",
                 WS_BORDER | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
                     ES_AUTOHSCROLL,
                 7, 7, 306, 160);
  dialog.Control(ButtonClass, IDOK, OkCaption, WS_TABSTOP | BS_DEFPUSHBUTTON, 320 - 7 - 50, 175, 50, 14);
  ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), dialog.Get(), owner, DetailsProcedure,
                            reinterpret_cast<LPARAM>(&box));
}

INT_PTR CALLBACK BoxProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      const auto* box = reinterpret_cast<const DetailsBox*>(lParam);
      const HWND text = ::GetDlgItem(dialog, TextId);
      ::SetWindowTextW(text, box->text.c_str());
      if (const LPCWSTR icon = SystemIcon(box->icon))
        ::SendDlgItemMessageW(dialog, IconId, STM_SETICON, reinterpret_cast<WPARAM>(::LoadIconW(nullptr, icon)), 0);
      // The text may need more lines than its room holds (a long reason):
      // the box grows to them.
      RECT room{};
      ::GetClientRect(text, &room);
      // DT_CALCRECT keeps the room's width and moves the bottom to the height the text takes when
      // wrapped in the static's own font.
      RECT needed = room;
      const HDC dc = ::GetDC(text);
      const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(text, WM_GETFONT, 0, 0)));
      ::DrawTextW(dc, box->text.c_str(), static_cast<int>(box->text.size()), &needed,
                  DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
      ::SelectObject(dc, old);
      ::ReleaseDC(text, dc);
      // The box grows by the missing pixels and moves up by half of them so it stays centred: with
      // a room 40 pixels tall and 64 needed, the buttons move 24 down, the box grows 24 and rises
      // 12.
      if (const int more = needed.bottom - room.bottom; more > 0) {
        ::SetWindowPos(text, nullptr, 0, 0, room.right, needed.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        MoveDown(dialog, DetailsButtonId, more);
        MoveDown(dialog, IDOK, more);
        RECT outer{};
        ::GetWindowRect(dialog, &outer);
        ::SetWindowPos(dialog, nullptr, outer.left, outer.top - more / 2, outer.right - outer.left,
                       outer.bottom - outer.top + more, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      try {
        // A failure to allocate leaves the system's name for the text.
        SetAccessibleTraits(text, AccessibleTraits(box->text, ROLE_SYSTEM_STATICTEXT));
      } catch (const std::bad_alloc&) {
      }
      // As in a message box, Enter closes it.
      ::SetFocus(::GetDlgItem(dialog, IDOK));
      // FALSE, as focus was already put on OK.
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == DetailsButtonId) {
        // The details open modally over this box, with the same DetailsBox, and this call returns
        // once they are closed.
        ShowDetails(dialog, *reinterpret_cast<const DetailsBox*>(::GetWindowLongPtrW(dialog, DWLP_USER)));
      } else if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        ::EndDialog(dialog, IDOK);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void ShowMessageBoxWithDetails(HWND owner, std::string_view text, std::string_view caption, BoxIcon icon,
                               const std::wstring& details, std::string_view detailsName) {
  const DetailsBox box{Wide(text), Wide(caption), icon, details, Wide(detailsName)};
  // Room for the lines the text has, and a few words more on each.
  const auto lines = static_cast<short>(std::count(box.text.begin(), box.text.end(), L'\n') + 1);
  // One line per '\n' plus one, at 8 units a line, but never lower than the icon's 20: 3 lines
  // give 24 units, 1 line gives 20.
  const short textHeight = std::max<short>(static_cast<short>(lines * 8), 20);
  const short width = 250;
  // With 3 lines the buttons stand at 10 + 24 + 10 = 44, and the box is 44 + 14 + 7 = 65 units
  // tall.
  const short buttonsTop = static_cast<short>(10 + textHeight + 10);
  DialogTemplate dialog(box.caption, width, static_cast<short>(buttonsTop + 14 + 7));
  dialog.Control(StaticClass, IconId, L"", SS_ICON, 10, 10, 21, 20);
  // The text runs from 40, past the icon's 10 to 31, to 10 units short of the right edge: 200
  // units wide.
  dialog.Control(StaticClass, TextId, L"", SS_LEFT | SS_NOPREFIX, 40, 10, static_cast<short>(width - 40 - 10),
                 textHeight);
  // Details sits at 250 - 10 - 50 - 6 - 64 = 120, 64 units wide, 6 units left of OK, which ends 10
  // units short of the right edge.
  dialog.Control(ButtonClass, DetailsButtonId, Wide(front::ShowDetailsCaption), WS_TABSTOP | BS_PUSHBUTTON,
                 static_cast<short>(width - 10 - 50 - 6 - 64), buttonsTop, 64, 14);
  dialog.Control(ButtonClass, IDOK, OkCaption, WS_TABSTOP | BS_DEFPUSHBUTTON, static_cast<short>(width - 10 - 50),
                 buttonsTop, 50, 14);
  ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), dialog.Get(), owner, BoxProcedure,
                            reinterpret_cast<LPARAM>(&box));
}

}  // namespace win
