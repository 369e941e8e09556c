/*
 * Supplies a temporary folder that lives as long as its object, whole-file reading and writing,
 * and a way to run code under a chosen time zone.
 */
#pragma once
// Shared by the history tests: a fresh private folder per test and small file
// helpers.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace velmora::history::test_support {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-history-XXXXXX").string();
    // mkdtemp writes the final name over the trailing X characters, so it needs a buffer it may
    // change.
    char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = made;
  }
  ~TempFolder() {
    // The error_code overload keeps a failed clean-up from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the same folder when destroyed, while the other object still used it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Replaces existing content and returns the path, so a call can be passed straight on as an
// argument.
inline std::string write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return path;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `body` with TZ set to `zone`, restoring the previous zone after.
template <class F>
void with_time_zone(const char* zone, F&& body) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer getenv returned.
  std::string saved = old != nullptr ? old : "";
  ::setenv("TZ", zone, 1);
  ::tzset();
  body();
  if (old != nullptr) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace velmora::history::test_support
