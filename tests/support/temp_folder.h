// A fresh folder under the system's temporary folder for one test, removed
// with everything in it when the test ends, plus byte-exact file helpers.
//
// Names in and out are UTF-8 on every host, as the tests write them; the
// engine's Windows-1251 paths agree with them where they are ASCII.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

// The path of a UTF-8 name, and the UTF-8 name of a path; on Windows a plain
// narrow string would go through the ANSI code page instead.
std::filesystem::path Utf8Path(std::string_view utf8);
std::string Utf8Name(const std::filesystem::path& path);

class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::filesystem::path& Path() const { return path_; }
  // The path of `name` inside the folder, as a byte string for the engine.
  std::string File(std::string_view name) const;
  // Writes a file of exactly these bytes and returns its path.
  std::string Write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

// The whole content of the file with this UTF-8 name, or throws
// std::runtime_error.
std::string ReadBytes(const std::string& path);

// Every entry of the folder, by name, sorted.
std::string ListFolder(const std::filesystem::path& folder);

}  // namespace testing_support
