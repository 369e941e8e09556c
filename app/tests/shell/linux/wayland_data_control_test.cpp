#include "shell/linux/wayland_data_control.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "core/unique_fd.h"

namespace velmora::shell::linux_platform {
namespace {

namespace fs = std::filesystem;

// WAYLAND_DISPLAY as an absolute path for one case, put back after it.
class Display {
 public:
  explicit Display(const std::string& value) {
    if (const char* before = std::getenv("WAYLAND_DISPLAY")) saved_ = before;
    ::setenv("WAYLAND_DISPLAY", value.c_str(), 1);
  }
  ~Display() {
    if (saved_) ::setenv("WAYLAND_DISPLAY", saved_->c_str(), 1);
    else ::unsetenv("WAYLAND_DISPLAY");
  }

 private:
  std::optional<std::string> saved_;
};

fs::path scratch_folder() {
  std::string pattern = (fs::temp_directory_path() / "velmora-data-control-XXXXXX").string();
  const char* made = ::mkdtemp(pattern.data());
  return made != nullptr ? fs::path(made) : fs::path();
}

TEST(WaylandDataControl, NoCompositorOrOneThatNeverAnswersIsNoDataControl) {
  const fs::path folder = scratch_folder();
  ASSERT_FALSE(folder.empty());
  {
    // Nothing listens on the socket's path.
    Display display((folder / "wayland-gone").string());
    EXPECT_FALSE(compositor_offers_data_control(std::chrono::milliseconds(500)));
  }
  {
    // A socket that takes the connection and never answers the registry: the
    // wait ends at its bound instead of holding the copy.
    core::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(listener);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (folder / "wayland-silent").string();
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener.get(), 1), 0);
    Display display(path);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(compositor_offers_data_control(std::chrono::milliseconds(300)));
    // A hang guard, not a measure of speed: far above the bound, far below forever.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace velmora::shell::linux_platform
