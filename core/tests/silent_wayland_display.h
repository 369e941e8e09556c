#pragma once
// Wayland displays that never answer, for tests of the reads that must not
// wait on one for good: WAYLAND_DISPLAY names, for the fixture's life, a
// socket path nothing listens on (`gone`) or a socket that takes the
// connection and never reads or writes a byte (`silent`). The variable and the
// scratch folder are put back and removed after it.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "core/unique_fd.h"

namespace velmora::core::testing {

class SilentWaylandDisplay {
 public:
  enum class Kind { gone, silent };

  explicit SilentWaylandDisplay(Kind kind) {
    if (const char* before = std::getenv("WAYLAND_DISPLAY")) saved_ = before;
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-wayland-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "no scratch folder";
      return;
    }
    folder_ = pattern;
    const std::string path = (folder_ / "wayland-0").string();
    if (kind == Kind::silent) {
      listener_ = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (!listener_ || path.size() >= sizeof(address.sun_path)) {
        ADD_FAILURE() << "no socket at " << path;
        return;
      }
      path.copy(address.sun_path, path.size());
      if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
          ::listen(listener_.get(), 4) != 0) {
        ADD_FAILURE() << "cannot listen at " << path;
        return;
      }
    }
    // An absolute path is taken as the socket itself, whatever XDG_RUNTIME_DIR holds.
    ::setenv("WAYLAND_DISPLAY", path.c_str(), 1);
  }
  ~SilentWaylandDisplay() {
    if (saved_) ::setenv("WAYLAND_DISPLAY", saved_->c_str(), 1);
    else ::unsetenv("WAYLAND_DISPLAY");
    listener_ = UniqueFd();
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  SilentWaylandDisplay(const SilentWaylandDisplay&) = delete;
  SilentWaylandDisplay& operator=(const SilentWaylandDisplay&) = delete;

 private:
  std::optional<std::string> saved_;
  std::filesystem::path folder_;
  UniqueFd listener_;
};

}  // namespace velmora::core::testing
