#pragma once
// Where velmora looks for velmora-native: beside its own executable. Tests put
// fake helper scripts in its place through set_for_testing.

#include <filesystem>
#include <mutex>

namespace velmora::platform {

class HelperLocation {
 public:
  HelperLocation();

  std::filesystem::path path() const {
    std::lock_guard lock(mutex_);
    return path_;
  }
  void set_for_testing(std::filesystem::path path) {
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
  }

 private:
  mutable std::mutex mutex_;
  std::filesystem::path path_;  // guarded by mutex_
};

}  // namespace velmora::platform
