// Standard output of the Windows test tools: a line of UTF-16 text as UTF-8,
// which the shell scripts under Wine read whatever the console's code page.
#pragma once

#include <string>

#include <windows.h>

namespace testing_support {

inline void PrintUtf8Line(const std::wstring& line) {
  const std::wstring text = line + L"\n";
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr,
                        nullptr);
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

}  // namespace testing_support
