// What a screen reader gets of a control when memory runs out while it asks:
// no exception leaves the window procedure or the COM call, the answer is
// the system's own or none, and nothing is left behind. Allocations fail
// through this program's own operator new, armed for a stretch of a test.
#include "win/accessibility.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <objbase.h>
#include <oleacc.h>
#include <windows.h>

#include "tests/win/refusing_new.h"
#include "win/gauge.h"

namespace {

// Allocations left before they fail, every one from then on; -1 when none
// fails.
std::atomic<long> allocationsLeft{-1};
std::atomic<long> allocationsFailed{0};

}  // namespace

bool AllocationRefused() noexcept {
  long left = allocationsLeft.load();
  while (left > 0 && !allocationsLeft.compare_exchange_weak(left, left - 1)) {
  }
  if (left != 0) return false;
  ++allocationsFailed;
  return true;
}

namespace {

using win::AccessibleAnswer;
using win::AccessibleTraits;

// A screen reader's objects come through COM, which the thread joins first.
class ComApartment : public testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
  void TearDown() override { ::CoUninitialize(); }
};
testing::Environment* const Apartment = testing::AddGlobalTestEnvironment(new ComApartment);

// While it lives, memory runs out after `allocations` more allocations.
class MemoryRunsOut {
 public:
  explicit MemoryRunsOut(long allocations) {
    allocationsFailed = 0;
    allocationsLeft = allocations;
  }
  MemoryRunsOut(const MemoryRunsOut&) = delete;
  MemoryRunsOut& operator=(const MemoryRunsOut&) = delete;
  ~MemoryRunsOut() { allocationsLeft = -1; }

  static long Failed() { return allocationsFailed; }
};

// Names longer than any string keeps inside itself, so that copying them
// allocates.
const std::wstring LongName = L"Выбрать файл для конвертации";
const std::wstring LongDescription = L"Открывает окно выбора текстового файла для конвертации";

std::wstring LongValue(HWND) { return L"Сорок два процента конвертации готово"; }

// A plain button of a hidden window, which a test asks as a screen reader does.
class Button {
 public:
  Button()
      : handle_(::CreateWindowExW(0, L"BUTTON", L"..", WS_POPUP | BS_PUSHBUTTON, 0, 0, 40, 20, nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr)) {}
  Button(const Button&) = delete;
  Button& operator=(const Button&) = delete;
  ~Button() { ::DestroyWindow(handle_); }

  HWND Handle() const { return handle_; }

 private:
  HWND handle_;
};

// The object of an answer, as the screen reader takes it; releases it.
std::wstring NameOfAnswer(LRESULT answer, WPARAM wParam) {
  IAccessible* object = nullptr;
  if (FAILED(::ObjectFromLresult(answer, __uuidof(IAccessible), wParam, reinterpret_cast<void**>(&object))))
    return L"(no object)";
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  std::wstring text = SUCCEEDED(object->get_accName(self, &name)) && name != nullptr ? name : L"";
  ::SysFreeString(name);
  object->Release();
  return text;
}

// The bytes all of the process's heaps hold in use.
std::size_t HeapBytesInUse(std::vector<HANDLE>& heaps) {
  heaps.resize(heaps.capacity());
  heaps.resize(std::min<std::size_t>(::GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()), heaps.size()));
  std::size_t bytes = 0;
  for (const HANDLE heap : heaps) {
    if (!::HeapLock(heap)) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (::HeapWalk(heap, &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) bytes += entry.cbData;
    }
    ::HeapUnlock(heap);
  }
  return bytes;
}

// Memory running out at each allocation of the answer in turn: the answer
// is none or the whole object, and nothing is thrown.
TEST(AccessibleAnswer, GivesNoneWhereverMemoryRunsOut) {
  const Button button;
  const AccessibleTraits traits(LongName, ROLE_SYSTEM_PUSHBUTTON, nullptr, LongDescription);
  long failedAt = 0;
  for (;; ++failedAt) {
    SCOPED_TRACE("memory runs out after " + std::to_string(failedAt) + " allocations");
    LRESULT answer = 0;
    bool threw = false;
    long failed = 0;
    {
      const MemoryRunsOut out(failedAt);
      try {
        answer = AccessibleAnswer(button.Handle(), 0, OBJID_CLIENT, traits);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      failed = MemoryRunsOut::Failed();
    }
    EXPECT_FALSE(threw);
    if (failed == 0) {
      EXPECT_EQ(NameOfAnswer(answer, 0), LongName);
      break;
    }
    EXPECT_EQ(answer, 0);
    ASSERT_LT(failedAt, 100);
  }
  // Made with the traits and the object, at least.
  EXPECT_GE(failedAt, 2);
}

// Asked again and again while memory is out, the answer leaves nothing
// behind: not the system's object it was to wrap, nor a copy of the traits.
TEST(AccessibleAnswer, LeavesNothingBehindWhenMemoryRunsOut) {
  const Button button;
  const AccessibleTraits traits(LongName, ROLE_SYSTEM_PUSHBUTTON, nullptr, LongDescription);
  std::vector<HANDLE> heaps;
  heaps.reserve(256);
  constexpr int Askings = 2000;
  // Each allocation of a failed answer in turn; the next one would succeed,
  // and its answer wait for a screen reader to take it.
  for (const long failedAt : {0L, 1L, 2L}) {
    SCOPED_TRACE("memory runs out after " + std::to_string(failedAt) + " allocations");
    // Once first, for whatever the system sets up at its first answer.
    {
      const MemoryRunsOut out(failedAt);
      try {
        AccessibleAnswer(button.Handle(), 0, OBJID_CLIENT, traits);
      } catch (const std::bad_alloc&) {
      }
    }
    const std::size_t before = HeapBytesInUse(heaps);
    int thrown = 0;
    for (int i = 0; i < Askings; ++i) {
      const MemoryRunsOut out(failedAt);
      try {
        AccessibleAnswer(button.Handle(), 0, OBJID_CLIENT, traits);
      } catch (const std::bad_alloc&) {
        ++thrown;
      }
    }
    const std::size_t after = HeapBytesInUse(heaps);
    EXPECT_EQ(thrown, 0);
    // Less than a byte an asking: a heap's own bookkeeping, not an object.
    EXPECT_LT(after - std::min(after, before), static_cast<std::size_t>(Askings)) << before << " -> " << after;
  }
}

// Through the window procedures of a subclassed control and of the gauge,
// as a screen reader asks with WM_GETOBJECT: with no memory at all, the
// system's default answer, and nothing thrown out of the procedure.
TEST(AccessibleAnswer, WindowProceduresAnswerWithoutMemory) {
  const Button button;
  win::SetAccessibleTraits(button.Handle(), AccessibleTraits(LongName, ROLE_SYSTEM_PUSHBUTTON));
  const HWND parent = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 40, nullptr, nullptr,
                                        ::GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(parent, nullptr);
  {
    win::TGauge gauge(parent, 0, 0, 273, 20);
    gauge.SetAccessibleName(LongName + L" (полоса)");
    for (const auto& [name, window, heard] : {std::tuple{"button", button.Handle(), LongName},
                                              std::tuple{"gauge", gauge.Handle(), LongName + L" (полоса)"}}) {
      SCOPED_TRACE(name);
      LRESULT answer = 0;
      bool threw = false;
      {
        const MemoryRunsOut out(0);
        try {
          answer = ::SendMessageW(window, WM_GETOBJECT, 0, OBJID_CLIENT);
        } catch (const std::bad_alloc&) {
          threw = true;
        }
      }
      EXPECT_FALSE(threw);
      // The window's default handling answers nothing for a client object,
      // and the system makes its own then.
      if (answer != 0) {
        EXPECT_NE(NameOfAnswer(answer, 0), L"(no object)");
      }
      // With memory back, the control's own answer again.
      const LRESULT again = ::SendMessageW(window, WM_GETOBJECT, 0, OBJID_CLIENT);
      EXPECT_EQ(NameOfAnswer(again, 0), heard);
    }
  }
  ::DestroyWindow(parent);
}

// A value asked for while memory is out: E_OUTOFMEMORY back through COM,
// nothing thrown.
TEST(AccessibleAnswer, ValueWithoutMemoryIsAnError) {
  const Button button;
  const LRESULT answer =
      AccessibleAnswer(button.Handle(), 0, OBJID_CLIENT, AccessibleTraits(LongName, ROLE_SYSTEM_PROGRESSBAR, LongValue));
  IAccessible* object = nullptr;
  ASSERT_TRUE(SUCCEEDED(::ObjectFromLresult(answer, __uuidof(IAccessible), 0, reinterpret_cast<void**>(&object))));
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR value = nullptr;
  HRESULT result = S_OK;
  bool threw = false;
  {
    const MemoryRunsOut out(0);
    try {
      result = object->get_accValue(self, &value);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
  }
  EXPECT_FALSE(threw);
  EXPECT_EQ(result, E_OUTOFMEMORY);
  EXPECT_EQ(value, nullptr);
  ASSERT_EQ(object->get_accValue(self, &value), S_OK);
  EXPECT_EQ(std::wstring(value), LongValue(nullptr));
  ::SysFreeString(value);
  object->Release();
}

}  // namespace
