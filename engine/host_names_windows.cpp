// The system's names of the paths the user typed, on Windows: Windows-1251
// bytes become UTF-16 whatever code page the user's system runs in, a path
// is normalised as Win32 does everywhere before the \\?\ prefix turns
// normalising off, and a name that Win32 takes for a device in any folder,
// or a name with a stream part, names no file, for reading or writing.
#include "engine/host_names_windows.h"

#include <algorithm>
#include <cwctype>
#include <string_view>

#include <windows.h>

#include "engine/host_files.h"

namespace engine {
namespace host_files_internal {
namespace {

// Windows-1251 is the code page of the paths whatever the user's system
// runs in, so the conversion names it instead of going through the ANSI calls.
constexpr UINT PathCodePage = 1251;

// The longest name the wide calls take, with the \\?\ prefix.
constexpr std::size_t LongestName = 32767;

std::wstring Widen(const std::string& path) {
  const int size = static_cast<int>(path.size());
  const int length = ::MultiByteToWideChar(PathCodePage, 0, path.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
  if (length > 0) ::MultiByteToWideChar(PathCodePage, 0, path.data(), size, wide.data(), length);
  return wide;
}

bool StartsWith(const std::wstring& text, std::wstring_view prefix) {
  return std::wstring_view(text).substr(0, prefix.size()) == prefix;
}

// True for CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9, CONIN$ and CONOUT$,
// which Win32 takes for devices in any folder, also with an extension or
// trailing spaces ("nul.txt", "COM1 ").
bool IsReservedDeviceName(std::wstring_view component) {
  std::wstring base(component.substr(0, component.find(L'.')));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (wchar_t& c : base) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL" || base == L"CONIN$" ||
      base == L"CONOUT$")
    return true;
  return base.size() == 4 && (StartsWith(base, L"COM") || StartsWith(base, L"LPT")) && base[3] >= L'1' &&
         base[3] <= L'9';
}

using Kind = FailureCause::Kind;

}  // namespace

// GetFullPathNameW first normalises it as Win32 does everywhere ("/" becomes
// "\", "." and ".." are resolved, trailing dots and spaces dropped), so that
// the prefix, which turns normalising off, changes nothing of what the name
// means, and a check and the open that follows it agree.
std::wstring SystemPath(const std::string& path, FailureCause* whyNone) {
  const auto none = [whyNone](FailureCause cause) {
    if (whyNone != nullptr) *whyNone = cause;
    return std::wstring();
  };
  if (path.size() > LongestName) return none(FailureCause::System(ERROR_FILENAME_EXCED_RANGE));
  if (path.empty() || path.find('\0') != std::string::npos) return none(FailureCause::System(ERROR_INVALID_NAME));
  const std::wstring wide = Widen(path);
  std::wstring full;
  if (StartsWith(wide, L"\\\\?\\")) {
    // Already verbatim: only a drive or a share behind the prefix.
    full = wide.substr(4);
    if (StartsWith(full, L"UNC\\")) full = L"\\" + full.substr(3);
  } else {
    full.resize(LongestName + 1);
    const DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return none(FailureCause::System(::GetLastError()));
    if (length > LongestName) return none(FailureCause::System(ERROR_FILENAME_EXCED_RANGE));
    full.resize(length);
  }

  const wchar_t drive = static_cast<wchar_t>(full.empty() ? 0 : full[0] | 0x20);  // lower case
  const bool onDrive = full.size() >= 3 && drive >= L'a' && drive <= L'z' && full[1] == L':' &&
                       full[2] == L'\\';
  const bool onShare = StartsWith(full, L"\\\\") && !StartsWith(full, L"\\\\.\\") && !StartsWith(full, L"\\\\?\\");
  // The device namespace (\\.\...) and the names of devices.
  if (!onDrive && !onShare) return none(FailureCause::Found(Kind::NotAFile));
  if (full.find(L':', onDrive ? 2 : 0) != std::wstring::npos) return none(FailureCause::System(ERROR_INVALID_NAME));
  const std::size_t lastSlash = full.find_last_of(L'\\');
  if (IsReservedDeviceName(std::wstring_view(full).substr(lastSlash + 1)))
    return none(FailureCause::Found(Kind::NotAFile));
  return onDrive ? L"\\\\?\\" + full : L"\\\\?\\UNC" + full.substr(1);
}

}  // namespace host_files_internal

std::size_t LastNameStart(const std::string& path) {
  // npos + 1 is 0: a bare name starts the path; "C:name" is a name on the
  // drive's current folder.
  const std::size_t start = path.find_last_of("\\/") + 1;
  return start == 0 && path.size() >= 2 && path[1] == ':' ? 2 : start;
}

std::string HostNameOf(const std::string& path) {
  if (path.rfind("\\\\?\\", 0) == 0) return path;
  const std::size_t nameStart = LastNameStart(path);
  std::size_t end = path.size();
  while (end > nameStart && (path[end - 1] == ' ' || path[end - 1] == '.')) --end;
  // A name of dots and spaces alone ("..") is no file's name to keep.
  return end == nameStart ? path : path.substr(0, end);
}

}  // namespace engine
