#include "shell/linux/wayland_data_control.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/tests/silent_wayland_display.h"

namespace velmora::shell::linux_platform {
namespace {

using core::testing::SilentWaylandDisplay;

TEST(WaylandDataControl, NoCompositorOrOneThatNeverAnswersIsNoDataControl) {
  {
    // Nothing listens on the socket's path.
    SilentWaylandDisplay display(SilentWaylandDisplay::Kind::gone);
    EXPECT_FALSE(compositor_offers_data_control(std::chrono::milliseconds(500)));
  }
  {
    // A socket that takes the connection and never answers the registry: the
    // wait ends at its bound instead of holding the copy.
    SilentWaylandDisplay display(SilentWaylandDisplay::Kind::silent);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(compositor_offers_data_control(std::chrono::milliseconds(300)));
    // A hang guard, not a measure of speed: far above the bound, far below forever.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  }
}

}  // namespace
}  // namespace velmora::shell::linux_platform
