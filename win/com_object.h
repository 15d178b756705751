// File: win/com_object.h
//
// The IUnknown of a COM object written by hand: mingw-w64 has no ATL, and
// the program's few objects need no more than a count of references and the
// interfaces they answer for.
//
// TComObject<First, Others...> derives from each interface; QueryInterface
// answers IUnknown and First with First, each of Others with itself; the
// object is made with one reference and deleted with its last. An object
// whose interfaces derive from others (IAccessible from IDispatch) answers
// those too by a QueryInterface of its own.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace win {

template <typename First, typename... Others>
class TComObject : public First, public Others... {
 public:
  TComObject() = default;
  TComObject(const TComObject&) = delete;
  TComObject& operator=(const TComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(First)) *object = static_cast<First*>(this);
    ((*object == nullptr && iid == __uuidof(Others) ? void(*object = static_cast<Others*>(this)) : void()), ...);
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const auto left = static_cast<ULONG>(::InterlockedDecrement(&references_));
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~TComObject() = default;

 private:
  LONG references_ = 1;
};

}  // namespace win
