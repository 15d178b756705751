#include "win/open_with_server.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include <oleidl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include "win/com_object.h"
#include "win/shell_items.h"

namespace win {
namespace {

using Microsoft::WRL::ComPtr;

// What the drop target tells the server: whether it is done with, and the
// files of its drop. Shared, for a client may hold the target after the
// server has stopped waiting.
struct TReception {
  bool ended = false;
  // Whether a drop target was made, and whether it is gone: its holder
  // lets go of it after the drop, by a call that must find the server's
  // apartment still there.
  bool made = false;
  bool gone = false;
  std::vector<std::wstring> files;
};

// How long the server waits, after the drop, for its holder to let go of
// the drop target.
constexpr ULONGLONG ReleaseWaitMs = 2000;

// Runs the body of a COM method, which no exception may leave.
template <typename Body>
HRESULT Guarded(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::exception&) {
    return E_UNEXPECTED;
  }
}

FORMATETC FileListFormat() { return {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

FORMATETC ShellItemsFormat() {
  return {static_cast<CLIPFORMAT>(::RegisterClipboardFormatW(CFSTR_SHELLIDLIST)), nullptr, DVASPECT_CONTENT, -1,
          TYMED_HGLOBAL};
}

// True when the data names files in either form FilesOf reads.
bool NamesFiles(IDataObject* data) {
  if (data == nullptr) return false;
  FORMATETC list = FileListFormat();
  FORMATETC items = ShellItemsFormat();
  return data->QueryGetData(&list) == S_OK || data->QueryGetData(&items) == S_OK;
}

// True when the list holds no name: Wine's DragQueryFileW would count one
// there, read past the list's end.
bool ListIsEmpty(HGLOBAL list) {
  const SIZE_T size = ::GlobalSize(list);
  const auto* header = static_cast<const DROPFILES*>(::GlobalLock(list));
  if (header == nullptr) return true;
  const auto* first = reinterpret_cast<const BYTE*>(header) + header->pFiles;
  const bool empty = header->pFiles + sizeof(wchar_t) > size ||
                     (header->fWide ? *reinterpret_cast<const wchar_t*>(first) == L'\0' : *first == 0);
  ::GlobalUnlock(list);
  return empty;
}

std::vector<std::wstring> FilesOfList(HDROP drop) {
  std::vector<std::wstring> files;
  if (ListIsEmpty(drop)) return files;
  const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::wstring path(::DragQueryFileW(drop, i, nullptr, 0), L'\0');
    ::DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
    files.push_back(std::move(path));
  }
  return files;
}

std::vector<std::wstring> FilesOfItems(IDataObject& data) {
  ComPtr<IShellItemArray> items;
  if (FAILED(::SHCreateShellItemArrayFromDataObject(&data, IID_PPV_ARGS(&items)))) return {};
  return FileSystemPaths(*items.Get());
}

// The one object Explorer drops the selection on. Its calls come on the
// server's thread, through COM's messages.
class TDropTarget final : public TComObject<IDropTarget> {
 public:
  explicit TDropTarget(std::shared_ptr<TReception> reception) noexcept : reception_(std::move(reception)) {}

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    if (effect == nullptr) return E_INVALIDARG;
    offersFiles_ = NamesFiles(data);
    *effect = offersFiles_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    if (effect == nullptr) return E_INVALIDARG;
    *effect = offersFiles_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    reception_->ended = true;
    return S_OK;
  }
  // Takes the names while the data is at hand: once Drop returns, the
  // caller may let go of it. Only the first drop counts, failed or not.
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    if (effect == nullptr) return E_INVALIDARG;
    *effect = DROPEFFECT_NONE;
    if (reception_->ended) return S_OK;
    const HRESULT result = Guarded([this, data, effect] {
      if (data != nullptr) reception_->files = FilesOf(*data);
      if (!reception_->files.empty()) *effect = DROPEFFECT_COPY;
      return S_OK;
    });
    reception_->ended = true;
    return result;
  }

 private:
  // Let go of by every holder, with a drop or without: none is coming.
  ~TDropTarget() override {
    reception_->ended = true;
    reception_->gone = true;
  }

  std::shared_ptr<TReception> reception_;
  bool offersFiles_ = false;
};

class TClassFactory final : public TComObject<IClassFactory> {
 public:
  explicit TClassFactory(std::shared_ptr<TReception> reception) noexcept : reception_(std::move(reception)) {}

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* target = new (std::nothrow) TDropTarget(reception_);
    if (target == nullptr) return E_OUTOFMEMORY;
    reception_->made = true;
    const HRESULT result = target->QueryInterface(iid, object);
    target->Release();
    return result;
  }
  // The server lives for its one drop, whatever its clients lock.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  ~TClassFactory() override = default;

  std::shared_ptr<TReception> reception_;
};

}  // namespace

bool StartedAsComServer(const std::vector<std::wstring>& arguments) {
  if (arguments.size() != 1) return false;
  const wchar_t* given = arguments.front().c_str();
  return ::CompareStringOrdinal(given, -1, L"-Embedding", -1, TRUE) == CSTR_EQUAL ||
         ::CompareStringOrdinal(given, -1, L"/Embedding", -1, TRUE) == CSTR_EQUAL;
}

std::vector<std::wstring> ReceiveOpenWithFiles(DWORD waitMs) {
  const auto reception = std::make_shared<TReception>();
  ComPtr<IClassFactory> factory;
  factory.Attach(new TClassFactory(reception));
  DWORD registration = 0;
  if (FAILED(::CoRegisterClassObject(OpenWithClassId, factory.Get(), CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE,
                                     &registration)))
    return {};
  // COM's calls arrive as messages of the thread. Those left once the drop
  // is in stay queued for the window's loop.
  const auto serveUntil = [](const bool& done, ULONGLONG deadline) {
    for (ULONGLONG now = ::GetTickCount64(); !done && now < deadline; now = ::GetTickCount64()) {
      ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      MSG message{};
      while (!done && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
      }
    }
  };
  const ULONGLONG deadline = ::GetTickCount64() + waitMs;
  serveUntil(reception->ended, deadline);
  // The holder lets go of the target right after the drop: served while the
  // apartment stands, rather than met by its end, which can leave the
  // program hanging at its exit. Briefly, should the holder keep it.
  if (reception->made) serveUntil(reception->gone, std::min(deadline, ::GetTickCount64() + ReleaseWaitMs));
  ::CoRevokeClassObject(registration);
  // A drop after this comes too late and takes nothing.
  reception->ended = true;
  return std::move(reception->files);
}

std::vector<std::wstring> FilesOf(IDataObject& data) {
  FORMATETC format = FileListFormat();
  STGMEDIUM medium{};
  if (FAILED(data.GetData(&format, &medium))) return FilesOfItems(data);
  struct Released {
    STGMEDIUM& medium;
    ~Released() { ::ReleaseStgMedium(&medium); }
  } released{medium};
  if (medium.tymed != TYMED_HGLOBAL) return FilesOfItems(data);
  return FilesOfList(static_cast<HDROP>(medium.hGlobal));
}

}  // namespace win
