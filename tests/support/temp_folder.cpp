/*
 * Creates and removes a per-test temporary folder, and reads and writes files by UTF-8 names.
 * Names pass through u8string in both directions, so non-ASCII bytes keep their UTF-8 meaning on
 * every host. The destructor first restores owner permissions, then removes everything, ignoring
 * every error.
 */
#include "tests/support/temp_folder.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

namespace testing_support {

std::filesystem::path Utf8Path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Name(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return {name.begin(), name.end()};
}

#ifdef _WIN32
// No mkdtemp on Windows; a random name made exclusively serves the same.
TempFolder::TempFolder() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate = std::filesystem::temp_directory_path() / ("ulvar-test-" + std::to_string(random()));
    // create_directory returns false for a name that already exists, so up to 100 random names are
    // tried before giving up.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}
#else
TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ulvar-test-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so pattern then names the folder it made.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}
#endif

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Tests may take write or search permission away; give it back first.
  // Windows refuses to remove a read-only file, Linux only a file in a
  // folder without write permission.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
#ifdef _WIN32
    // On Windows every non-link entry gets owner rights; on other hosts only folders do. Links are
    // skipped so that nothing outside the folder changes.
    if (!it->is_symlink(ignored))
#else
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
#endif
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::File(std::string_view name) const { return Utf8Name(path_ / Utf8Path(name)); }

std::string TempFolder::Write(std::string_view name, std::string_view bytes) const {
  const std::string path = File(name);
  std::ofstream out(Utf8Path(path), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Checking the stream's state after the write catches a failed open as well as a short write.
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ListFolder(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  // Names are sorted and joined by single spaces; an empty folder gives an empty string.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(Utf8Name(entry.path().filename()));
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const auto& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

}  // namespace testing_support
