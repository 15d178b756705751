#include "batch/folder_files.h"

#include <algorithm>

#include <windows.h>

namespace batch {

std::wstring LongPathForm(const std::wstring& path) {
  // Paths shorter than the limit keep their relative form. The prefix is added only where the
  // limit would apply, because a prefixed path must be a full path.
  if (path.size() < MAX_PATH || path.rfind(L"\\\\?\\", 0) == 0) return path;
  const DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  // Called with no buffer, GetFullPathNameW returns the size needed including the terminating
  // null. Called again, it fills the buffer and returns the length without the null, so the resize
  // drops the null.
  full.resize(::GetFullPathNameW(path.c_str(), length, full.data(), nullptr));
  // A UNC path keeps only one of its two leading backslashes, so \\server\share becomes
  // \\?\UNC\server\share.
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC" + full.substr(1);
  return L"\\\\?\\" + full;
}

bool NameBefore(const std::wstring& a, const std::wstring& b) {
  const int order = ::CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()),
                                      b.c_str(), static_cast<int>(b.size()), nullptr, nullptr, 0);
  if (order == CSTR_LESS_THAN) return true;
  if (order == CSTR_GREATER_THAN) return false;
  // Names the locale calls equal, such as a.txt and A.txt, fall back to code-unit order, and so
  // does a failed comparison. Distinct names therefore never tie, and the sort stays
  // deterministic.
  return a < b;
}

namespace {

std::wstring Wide(const std::string& utf8) {
  // Empty input returns at once so the conversion calls are never given a zero length. Otherwise
  // one call sizes the result and a second fills it.
  if (utf8.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr, nullptr);
  return utf8;
}

bool EndsInSeparator(const std::wstring& path) {
  // A bare drive such as C: counts as ending in a separator, because C:* lists the drive's current
  // folder while C:\* would list its root.
  return !path.empty() && (path.back() == L'\\' || path.back() == L'/' || (path.size() == 2 && path[1] == L':'));
}

// The pattern to list `folder` by.
std::wstring ListingPattern(const std::wstring& folder) {
  // The long form is made after the wildcard is added, so the full pattern is what gets measured
  // against MAX_PATH.
  return LongPathForm(folder + (EndsInSeparator(folder) ? L"*" : L"\\*"));
}

std::vector<std::string> SortedUtf8(std::vector<std::wstring>& names) {
  std::sort(names.begin(), names.end(), NameBefore);
  std::vector<std::string> sorted;
  sorted.reserve(names.size());
  for (const std::wstring& name : names) sorted.push_back(Utf8(name));
  return sorted;
}

}  // namespace

bool IsFolder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace folder_files_internal {

Listing ListFolder(const std::string& folder) {
  Listing listing;
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileExW(ListingPattern(Wide(folder)).c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    listing.failure = engine::FailureCause::System(static_cast<long long>(::GetLastError()));
    return listing;
  }
  std::vector<std::wstring> files;
  std::vector<std::wstring> folders;
  do {
    const std::wstring name = found.cFileName;
    const DWORD attributes = found.dwFileAttributes;
    // Hidden entries, folders included, never reach the listing.
    if (name == L"." || name == L".." || (attributes & FILE_ATTRIBUTE_HIDDEN) != 0) continue;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      // A junction or a link to a folder is not followed.
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) folders.push_back(name);
    } else if ((attributes & FILE_ATTRIBUTE_DEVICE) == 0) {
      files.push_back(name);
    }
  } while (::FindNextFileW(search, &found));
  // The error is read before FindClose can change it. ERROR_NO_MORE_FILES is the normal end of a
  // search; any other code discards the names gathered so far.
  const DWORD ended = ::GetLastError();
  ::FindClose(search);
  if (ended != ERROR_NO_MORE_FILES) return {{}, {}, engine::FailureCause::System(static_cast<long long>(ended))};
  // Files and folders are sorted separately, each in NameBefore order, before any UTF-8
  // conversion.
  listing.files = SortedUtf8(files);
  listing.folders = SortedUtf8(folders);
  return listing;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // This applies the same rule as EndsInSeparator to the narrow string. JoinPath("C:", "a.txt")
  // gives C:a.txt, and JoinPath("dir", "a.txt") gives dir\a.txt.
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/' || (folder.size() == 2 && folder[1] == ':')))
    return folder + name;
  return folder + '\\' + name;
}

}  // namespace folder_files_internal
}  // namespace batch
