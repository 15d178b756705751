// A fresh folder under the system's temporary folder for one test, removed
// with everything in it when the test ends, plus byte-exact file helpers.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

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

// The whole content of a file, or throws std::runtime_error.
std::string ReadBytes(const std::string& path);

// Every entry of the folder, by name, sorted.
std::string ListFolder(const std::filesystem::path& folder);

}  // namespace testing_support
