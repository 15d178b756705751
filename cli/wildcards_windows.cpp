/*
 * Supplies the Windows side of wildcard expansion: files listed with FindFirstFileExW, names
 * folded to upper case through the invariant locale, and batch::NameBefore for the order. wmain's
 * argv and the raw command line then go through ExpandArguments.
 */
#include "cli/wildcards_windows.h"

#include <windows.h>

#include "batch/folder_files.h"

namespace cli {
namespace {

std::vector<std::wstring> FileNames(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  // Listing with "*" returns every entry, so the matching is done afterwards by MatchesWildcard on
  // long names alone.
  const std::wstring pattern = batch::LongPathForm(folder + L"*");
  const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  // A folder that cannot be listed gives no names, so its pattern stands as typed.
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.emplace_back(found.cFileName);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

// Upper case by the invariant table, as the file system compares names.
std::wstring Folded(std::wstring_view name) {
  std::wstring folded(name);
  // An empty name is returned as it is, with no call made.
  if (!folded.empty())
    ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(), static_cast<int>(name.size()),
                    folded.data(), static_cast<int>(folded.size()), nullptr, nullptr, 0);
  return folded;
}

}  // namespace

WildcardHost SystemWildcardHost() { return {FileNames, Folded, batch::NameBefore}; }

std::vector<ExpandedArgument> ExpandedArguments(int argc, wchar_t** argv) {
  // With argc 0 there is no program name to skip.
  const std::vector<std::wstring> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return ExpandArguments(arguments, ::GetCommandLineW(), SystemWildcardHost());
}

}  // namespace cli
