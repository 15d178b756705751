// A drop of files as Explorer makes it: the memory of WM_DROPFILES, for the
// tests that send it to a window, and the data object of a selection that
// Explorer drops on a verb's drop target.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

#include "win/com_object.h"

namespace testing_support {

// DROPFILES and the UTF-16 names, each ended by a NUL, and one more NUL at
// the end. The window that takes it releases it.
inline HDROP MakeDrop(const std::vector<std::wstring>& names) {
  std::wstring list;
  for (const auto& name : names) list += name + L'\0';
  list += L'\0';
  const HGLOBAL memory = ::GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
  auto* header = static_cast<DROPFILES*>(::GlobalLock(memory));
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  std::copy(list.begin(), list.end(), reinterpret_cast<wchar_t*>(header + 1));
  ::GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

// The forms in which the shell hands a selection over.
enum class SelectionForm { Nothing, FileList, ShellItems };

// The shell's item list (CFSTR_SHELLIDLIST) of the paths: each item's full
// ID list under the desktop's, which is empty.
inline HGLOBAL MakeItemList(const std::vector<std::wstring>& names) {
  std::vector<PIDLIST_ABSOLUTE> items;
  for (const auto& name : names) {
    PIDLIST_ABSOLUTE item = nullptr;
    if (SUCCEEDED(::SHParseDisplayName(name.c_str(), nullptr, &item, 0, nullptr))) items.push_back(item);
  }
  const UINT count = static_cast<UINT>(items.size());
  std::vector<UINT> offsets{static_cast<UINT>(sizeof(UINT) * (count + 2))};
  offsets.push_back(offsets.back() + sizeof(USHORT));
  for (const auto item : items) offsets.push_back(offsets.back() + ::ILGetSize(item));
  const HGLOBAL memory = ::GlobalAlloc(GHND, offsets.back());
  auto* bytes = static_cast<BYTE*>(::GlobalLock(memory));
  auto* list = reinterpret_cast<CIDA*>(bytes);
  list->cidl = count;
  std::copy(offsets.begin(), offsets.end() - 1, list->aoffset);
  for (UINT i = 0; i < count; ++i) {
    std::memcpy(bytes + offsets[i + 1], items[i], ::ILGetSize(items[i]));
    ::ILFree(items[i]);
  }
  ::GlobalUnlock(memory);
  return memory;
}

// A selection as the shell hands it to a drop target, in one form; made
// with one reference.
class TSelection final : public win::TComObject<IDataObject> {
 public:
  TSelection(SelectionForm form, std::vector<std::wstring> names) : form_(form), names_(std::move(names)) {}

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = form_ == SelectionForm::FileList ? MakeDrop(names_) : MakeItemList(names_);
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    const bool held = form_ != SelectionForm::Nothing && format->cfFormat == Format().cfFormat;
    return held && (format->tymed & TYMED_HGLOBAL) != 0 ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
    if (direction != DATADIR_GET) return E_NOTIMPL;
    FORMATETC format = Format();
    return ::SHCreateStdEnumFmtEtc(form_ != SelectionForm::Nothing ? 1 : 0, &format, formats);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  ~TSelection() override = default;

  FORMATETC Format() const {
    const auto format = form_ == SelectionForm::ShellItems
                            ? static_cast<CLIPFORMAT>(::RegisterClipboardFormatW(CFSTR_SHELLIDLIST))
                            : static_cast<CLIPFORMAT>(CF_HDROP);
    return {format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  }

  SelectionForm form_;
  std::vector<std::wstring> names_;
};

}  // namespace testing_support
