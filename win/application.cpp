#include "win/application.h"

#include <vector>

#include "engine/code_pages.h"
#include "engine/decoders.h"
#include "engine/errors.h"
#include "front/form_texts.h"

namespace win {

std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(1251, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(1251, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string Target(std::wstring_view text) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  return engine::WideToTarget(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

bool TargetCanSpell(std::wstring_view text) { return Wide(Target(text)) == text; }

std::wstring WideWindowText(HWND window) {
  std::vector<wchar_t> text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1);
  const int length = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  return std::wstring(text.data(), static_cast<std::size_t>(length));
}

void ShowMessageBox(HWND owner, std::string_view text, std::string_view caption, BoxIcon icon) {
  UINT style = MB_OK;
  if (icon == BoxIcon::Error) style |= MB_ICONERROR;
  if (icon == BoxIcon::Information) style |= MB_ICONINFORMATION;
  ::MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), style);
}

void ShowException(HWND owner, const std::exception& failure) {
  std::string message;
  if (const auto* own = dynamic_cast<const engine::Exception*>(&failure)) {
    message = own->Message();
  } else {
    message = engine::DecodeUtf8Text(failure.what());
  }
  ShowMessageBox(owner, front::WithFinalPeriod(std::move(message)), front::ApplicationTitle, BoxIcon::Error);
}

}  // namespace win
