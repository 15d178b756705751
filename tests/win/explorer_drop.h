// A drop of files as Explorer makes it, for the tests that send a window
// WM_DROPFILES: DROPFILES and the UTF-16 names, each ended by a NUL, and one
// more NUL at the end. The window that takes it releases it.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <windows.h>
#include <shlobj.h>

namespace testing_support {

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

}  // namespace testing_support
