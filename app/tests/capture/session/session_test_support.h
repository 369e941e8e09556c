/*
 * Helpers for the session tests that create, fill and inspect files on disk.
 */
#pragma once
// A private scratch folder per test, removed afterwards.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace velmora::capture::session::testing {

class ScratchFolder {
 public:
  ScratchFolder() {
    // mkdtemp overwrites the six X characters in place, so this has to be a writable string that
    // ends with them.
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-session-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchFolder() {
    // With an error code, a failed removal is not thrown out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void touch(const std::filesystem::path& path, const std::string& content = "x") {
  std::ofstream(path, std::ios::binary) << content;
}

// lstat describes a link itself, not its target; a failed lookup gives 0.
inline unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

}  // namespace velmora::capture::session::testing
