#include "linux/wayland_outputs.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/tests/silent_wayland_display.h"

namespace velmora::native::linux_platform {
namespace {

using screenshot::PixelRect;

// Xwayland's monitors are the outputs' logical geometry: the output at a
// monitor's corner gives it its own pixels.
TEST(WaylandOutputs, AMonitorTakesThePixelsOfTheOutputAtItsCorner) {
  const std::vector<WaylandOutput> outputs = {
      {0, 0, 1920, 1080},     // scale 1
      {1920, 0, 2560, 1440},  // scale 2, 1280 x 720 logical
      {0, 1080, 2880, 1620},  // scale 1.5, 1920 x 1080 logical
  };
  struct Case {
    const char* name;
    PixelRect monitor;
    double scale;
  } cases[] = {
      {"an unscaled output", {0, 0, 1920, 1080}, 1},
      {"a scale-2 output beside it", {1920, 0, 1280, 720}, 2},
      {"a fractional scale", {0, 1080, 1920, 1080}, 1.5},
      {"no output at that corner", {3200, 0, 800, 600}, 1},
      {"an empty monitor", {1920, 0, 0, 720}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(pixel_scale_for(c.monitor, outputs), c.scale);
  }
  EXPECT_DOUBLE_EQ(pixel_scale_for({1920, 0, 1280, 720}, {}), 1);
}

// A compositor that cannot be reached, or takes the connection and never
// answers, has no outputs to tell: the read ends at its own limit with none,
// and the still is cut at the monitor's root pixels instead of waiting.
TEST(WaylandOutputs, NoCompositorOrOneThatNeverAnswersHasNoOutputs) {
  using core::testing::SilentWaylandDisplay;
  for (const auto kind : {SilentWaylandDisplay::Kind::gone, SilentWaylandDisplay::Kind::silent}) {
    SCOPED_TRACE(kind == SilentWaylandDisplay::Kind::gone ? "nothing listens" : "never answers");
    SilentWaylandDisplay display(kind);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(wayland_outputs().empty());
    // A hang guard, not a measure of speed: far above the limit, far below forever.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  }
}

}  // namespace
}  // namespace velmora::native::linux_platform
