/*
 * Lets a window answer a screen reader's WM_GETOBJECT with the system's standard object for its
 * client area, wrapped so that the name, role, value and description come from AccessibleTraits.
 * AccessibleAnswer copies the traits, gets the system's object from CreateStdAccessibleObject,
 * wraps both in a TAccessible and hands it over through LresultFromObject. TAccessible passes
 * every call to the system's object except the four traits can answer, and those only for the
 * window itself. SetAccessibleTraits subclasses a system control so that AnswerWithTraits gives
 * that answer to each WM_GETOBJECT; the heap copy of the traits lives as the subclass's data until
 * WM_NCDESTROY.
 */
#include "win/accessibility.h"

#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include <commctrl.h>
#include <oleacc.h>

#include "win/com_object.h"

namespace win {
namespace {

// The id under which AnswerWithTraits is installed and removed; RemoveWindowSubclass finds the
// subclass only by this same pair of procedure and id.
constexpr UINT_PTR TraitsSubclassId = 0x5541;  // "UA"

// The constructor of TAccessible is noexcept and moves the traits in, so a throwing move would end
// the program inside a window procedure.
static_assert(std::is_nothrow_move_constructible_v<AccessibleTraits>);

// Only a VT_I4 CHILDID_SELF names the window itself; any other child id, such as an item of a
// standard control, keeps the system's answer.
bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// A null result pointer gives E_POINTER; a failed allocation gives E_OUTOFMEMORY with *result left
// null.
HRESULT Answer(const std::wstring& text, BSTR* result) {
  if (result == nullptr) return E_POINTER;
  *result = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *result != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The system's object for a window, with the answers of AccessibleTraits in
// place of its own. A screen reader may hold it after the window is gone:
// it keeps a copy of the traits, and asks for a value only while the window
// exists.
class TAccessible final : public TComObject<IAccessible, IOleWindow> {
 public:
  // Takes over the reference to `system`; needs no memory but its own.
  TAccessible(HWND window, IAccessible* system, AccessibleTraits&& traits) noexcept
      : window_(window), system_(system), traits_(std::move(traits)) {}
  // IOleWindow is what WindowFromAccessibleObject asks, and screen readers
  // with it.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    // IAccessible derives from IDispatch, which TComObject does not list, so a request for
    // IDispatch is answered with the IAccessible pointer, which also serves as the IDispatch.
    return TComObject::QueryInterface(iid == __uuidof(IDispatch) ? __uuidof(IAccessible) : iid, object);
  }

  // The IDispatch members are passed unchanged to the system's object.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return system_->GetTypeInfoCount(count); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return system_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    return system_->GetIDsOfNames(iid, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters,
                                   VARIANT* result, EXCEPINFO* exception, UINT* wrongArgument) override {
    return system_->Invoke(id, iid, locale, flags, parameters, result, exception, wrongArgument);
  }

  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (!IsSelf(child) || traits_.name.empty()) return system_->get_accName(child, name);
    return Answer(traits_.name, name);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    // A role of 0 keeps the system's role; any other is written as a VT_I4 VARIANT.
    if (!IsSelf(child) || traits_.role == 0) return system_->get_accRole(child, role);
    if (role == nullptr) return E_POINTER;
    role->vt = VT_I4;
    role->lVal = traits_.role;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (!IsSelf(child) || traits_.value == nullptr) return system_->get_accValue(child, value);
    // A screen reader may still hold the object after the window is destroyed; the value function
    // is then not called with a dead handle, and the call fails.
    if (!::IsWindow(window_)) return E_FAIL;
    // The screen reader's call comes through COM, which no exception may
    // leave either.
    try {
      return Answer(traits_.value(window_), value);
    } catch (const std::bad_alloc&) {
      // The value function may throw while it builds its string; the out pointer is cleared so the
      // caller finds no stale BSTR.
      if (value != nullptr) *value = nullptr;
      return E_OUTOFMEMORY;
    }
  }

  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override { return system_->get_accParent(parent); }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override { return system_->get_accChildCount(count); }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    return system_->get_accChild(child, object);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    if (!IsSelf(child) || traits_.description.empty()) return system_->get_accDescription(child, text);
    return Answer(traits_.description, text);
  }
  // State, help, shortcut, focus, selection, place and navigation stay the system's for every
  // child.
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return system_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* text) override { return system_->get_accHelp(child, text); }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    return system_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* text) override {
    return system_->get_accKeyboardShortcut(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override { return system_->get_accFocus(child); }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
    return system_->get_accSelection(children);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* text) override {
    return system_->get_accDefaultAction(child, text);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override { return system_->accSelect(flags, child); }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override {
    return system_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    return system_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG left, LONG top, VARIANT* child) override {
    return system_->accHitTest(left, top, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override { return system_->accDoDefaultAction(child); }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override { return system_->put_accName(child, name); }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return system_->put_accValue(child, value);
  }

  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    if (window == nullptr) return E_POINTER;
    *window = window_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

 private:
  // Private, so the object ends only through TComObject::Release at a count of zero; it gives back
  // the one reference to the system's object that the constructor took over.
  ~TAccessible() override { system_->Release(); }

  // Not owned, and it may outlive the window; get_accValue checks it with IsWindow before use.
  HWND window_;
  IAccessible* system_;
  AccessibleTraits traits_;
};

// `data` is the heap AccessibleTraits that SetAccessibleTraits gave to SetWindowSubclass.
LRESULT CALLBACK AnswerWithTraits(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR data) {
  auto* traits = reinterpret_cast<AccessibleTraits*>(data);
  if (message == WM_GETOBJECT) {
    // A zero answer, for another object id or for a failure, falls through so the control's own
    // handling answers.
    if (const LRESULT answer = AccessibleAnswer(control, wParam, lParam, *traits)) return answer;
  } else if (message == WM_NCDESTROY) {
    ::RemoveWindowSubclass(control, AnswerWithTraits, TraitsSubclassId);
    // WM_NCDESTROY is the window's last message: the subclass is removed before its data is freed,
    // and the message still goes on to the default procedure.
    delete traits;
  }
  return ::DefSubclassProc(control, message, wParam, lParam);
}

}  // namespace

LRESULT AccessibleAnswer(HWND window, WPARAM wParam, LPARAM objectId, const AccessibleTraits& traits) noexcept {
  // The object id travels as a DWORD, whatever the width of LPARAM.
  if (static_cast<DWORD>(objectId) != static_cast<DWORD>(OBJID_CLIENT)) return 0;
  // The object's own copy of the traits is made first, while nothing is
  // held yet: this runs inside a window procedure, which no exception may
  // leave. Moved in after that, it costs no memory more.
  std::optional<AccessibleTraits> kept;
  // Should the copy fail, 0 is returned before anything has been made or held.
  try {
    kept.emplace(traits);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  IAccessible* system = nullptr;
  if (FAILED(::CreateStdAccessibleObject(window, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&system))))
    return 0;
  // The nothrow new keeps bad_alloc out of the window procedure; when it fails, the system's
  // object is released here, since no TAccessible took it over.
  auto* object = new (std::nothrow) TAccessible(window, system, std::move(*kept));
  if (object == nullptr) {
    system->Release();
    return 0;
  }
  // LresultFromObject takes a reference of its own for the client, so releasing the one the object
  // was made with leaves it alive just as long as the screen reader holds it.
  const LRESULT answer = ::LresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(object));
  object->Release();
  // A failure comes back as a negative HRESULT, and is turned into 0 so that the window's default
  // handling answers.
  return answer > 0 ? answer : 0;
}

void SetAccessibleTraits(HWND control, AccessibleTraits traits) {
  // A heap copy, owned by the subclass from here on; the new may throw bad_alloc before the
  // control is touched.
  auto* kept = new AccessibleTraits(std::move(traits));
  // When the subclass cannot be set, the copy is freed here and the control keeps the system's
  // answers.
  if (!::SetWindowSubclass(control, AnswerWithTraits, TraitsSubclassId, reinterpret_cast<DWORD_PTR>(kept))) delete kept;
}

}  // namespace win
