// File: win/accessibility.h
//
// What a screen reader learns of a control. NVDA asks every control for its
// accessible object through Active Accessibility (WM_GETOBJECT, IAccessible);
// Narrator asks UI Automation, which takes the same object from a window
// that answers WM_GETOBJECT itself. The system makes an object for every
// window: for a standard control it tells the role, state and place and names
// the control by its text; for a window of the program's own class (the
// gauge) it knows no more than "a client area".
//
// Where that object says too little (".." read as "точка точка", a gauge
// without role or value, a picture without a name), the control answers
// WM_GETOBJECT with the system's object for it, its name, role, value or
// description replaced; everything else (state, place, focus, parent, default action)
// stays the system's.
#pragma once

#include <string>
#include <utility>

#include <windows.h>

namespace win {

// The answers that replace the system's: an empty name or description, a
// role of 0 or no value function leaves the system's own.
struct AccessibleTraits {
  using ValueOf = std::wstring (*)(HWND control);

  explicit AccessibleTraits(std::wstring name, LONG role = 0, ValueOf value = nullptr, std::wstring description = {})
      : name(std::move(name)), role(role), value(value), description(std::move(description)) {}

  std::wstring name;
  // One of the ROLE_SYSTEM_ constants of <oleacc.h>.
  LONG role;
  // Returns the value of the control, while it exists (the gauge's "42%").
  ValueOf value;
  // What the control does, read after its name and role.
  std::wstring description;
};

// Returns the answer to WM_GETOBJECT for `window` (its wParam and lParam):
// when `objectId` is OBJID_CLIENT, the system's client object for the window
// with `traits` applied, as LresultFromObject hands it over; else, or should
// the object not be made (memory run out included), 0, for the window's
// default handling to answer. Throws nothing, for a window procedure calls
// it, and holds nothing on when it gives 0.
LRESULT AccessibleAnswer(HWND window, WPARAM wParam, LPARAM objectId, const AccessibleTraits& traits) noexcept;

// Makes a control of a system class (a static, a button) answer
// WM_GETOBJECT as AccessibleAnswer does, for as long as the control lives.
// Throws std::bad_alloc, the control left as it was.
void SetAccessibleTraits(HWND control, AccessibleTraits traits);

}  // namespace win
