/*
 * Table tests for the step between capture frames, given in points from the primary monitor's
 * origin, and the pixels and units the panel is placed with. A frame is turned into a root
 * rectangle, the rectangle read back is compared with that frame, and root pixels are turned into
 * GDK units. A frame is also matched to one monitor in a list. SCOPED_TRACE labels each failure
 * with its case.
 */
#include "capture/panel/overlay_geometry.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace velmora::capture::panel {
namespace {

// PointsSpace lists the primary's x and y in root pixels, its height and the scale. Points are
// multiplied by the scale and then the origin is added: at scale 2, x 10 becomes 20, and x -1280
// with an origin of 1280 becomes 0.
TEST(OverlayGeometry, PointsBecomeRootPixelsFromThePrimarysOrigin) {
  struct Case {
    const char* name;
    capture::overlay::PointsFrame frame;
    PointsSpace space;
    std::optional<RootRect> expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Refusals come back as nullopt, not as a clamped rectangle. X 40,000 is finite and well formed,
  // but X11 carries positions as signed 16-bit numbers, which end at 32,767.
  const Case cases[] = {
      {"1080p at the origin", {0, 0, 1920, 1080}, {0, 0, 1080, 1}, RootRect{0, 0, 1920, 1080}},
      {"second monitor", {1920, 0, 1920, 1080}, {0, 0, 1080, 1}, RootRect{1920, 0, 1920, 1080}},
      {"primary not at the root origin", {-1280, 0, 1280, 1024}, {1280, 0, 1080, 1}, RootRect{0, 0, 1280, 1024}},
      {"scale 2", {10, 20, 100, 50}, {0, 0, 1080, 2}, RootRect{20, 40, 200, 100}},
      {"wider than a million points", {0, 0, 1'000'001, 10}, {0, 0, 1080, 1}, std::nullopt},
      {"empty", {0, 0, 0, 10}, {0, 0, 1080, 1}, std::nullopt},
      {"not finite", {inf, 0, 10, 10}, {0, 0, 1080, 1}, std::nullopt},
      {"no primary height", {0, 0, 10, 10}, {0, 0, 0, 1}, std::nullopt},
      {"beyond X11's coordinates", {40'000, 0, 10, 10}, {0, 0, 1080, 1}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(root_rect_for(c.frame, c.space), c.expected);
  }
}

TEST(OverlayGeometry, ReadBackMatchesWithinHalfAPoint) {
  // The exact answer here is x 100 + 0 * 2 and size 1920 by 1080. The origin is not scaled, and
  // half a point equals one pixel, so 101 still matches while 102 does not.
  const PointsSpace space{100, 0, 1080, 2};
  const capture::overlay::PointsFrame frame{0, 0, 960, 540};
  struct Case {
    RootRect read_back;
    bool covers;
  };
  const Case cases[] = {
      {{100, 0, 1920, 1080}, true},
      {{101, 0, 1920, 1080}, true},   // half a point at scale 2
      {{102, 0, 1920, 1080}, false},  // one point off
      {{100, 0, 1918, 1080}, false},
      {{0, 0, 1920, 1080}, false},   // the primary's origin not taken into account
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read_back.x);
    EXPECT_EQ(covers(frame, c.read_back, space), c.covers);
  }
}

// Left and top round down, right and bottom round up, so no root pixel is lost. For x 1 and width
// 10 at scale 2, the edges 0.5 and 5.5 become 0 and 6. Rounding down matters below zero: -3 gives
// -2, not -1.
TEST(OverlayGeometry, RootPixelsBecomeGdkUnitsThatStillHoldThem) {
  struct Case {
    const char* name;
    RootRect root;
    int window_scale;
    GdkUnitsRect expected;
  };
  const Case cases[] = {
      {"no window scale", {1920, 0, 1920, 1080}, 1, {1920, 0, 1920, 1080}},
      {"a 4K display at scale 2", {0, 0, 3840, 2160}, 2, {0, 0, 1920, 1080}},
      {"a second display at scale 2", {3840, 0, 2560, 1440}, 2, {1920, 0, 1280, 720}},
      {"odd edges widen outwards", {1, 3, 10, 10}, 2, {0, 1, 6, 6}},
      {"left of the root", {-3, -1, 4, 2}, 2, {-2, -1, 3, 2}},
      {"scale 3", {0, 0, 3840, 2160}, 3, {0, 0, 1280, 720}},
      {"an unset scale counts as 1", {5, 5, 7, 7}, 0, {5, 5, 7, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gdk_units_for(c.root, c.window_scale), c.expected);
  }
}

// Each monitor is compared after subtracting the primary's origin from its own. With the second of
// the pair as primary, the first sits at 0 - 1920 = -1920.
TEST(OverlayGeometry, AFrameStandsForTheMonitorItIsFromThePrimarysOrigin) {
  struct Case {
    const char* name;
    capture::overlay::PointsFrame frame;
    std::vector<LogicalRect> monitors;
    std::size_t primary;
    std::optional<std::size_t> expected;
  };
  const std::vector<LogicalRect> pair{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  const std::vector<LogicalRect> left_of_primary{{-1280, 0, 1280, 1024}, {0, 0, 1920, 1080}};
  const std::vector<LogicalRect> stacked{{0, 0, 1920, 1080}, {0, 1080, 1920, 1080}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The result is an index into the list as given, so the primary may be at any position. An index
  // past the end gives nullopt, and NaN matches nothing.
  const Case cases[] = {
      {"the primary", {0, 0, 1920, 1080}, pair, 0, 0},
      {"right of the primary", {1920, 0, 1280, 1024}, pair, 0, 1},
      {"primary second in the list", {0, 0, 1920, 1080}, left_of_primary, 1, 1},
      {"negative origin", {-1280, 0, 1280, 1024}, left_of_primary, 1, 0},
      {"primary not at the global origin", {-1920, 0, 1920, 1080}, pair, 1, 0},
      {"below", {0, 1080, 1920, 1080}, stacked, 0, 1},
      {"within half a point", {0.4, 1079.6, 1920.3, 1080}, stacked, 0, 1},
      {"a point off", {1, 1080, 1920, 1080}, stacked, 0, std::nullopt},
      {"another size", {0, 0, 1280, 720}, pair, 0, std::nullopt},
      {"two monitors' union", {0, 0, 3200, 1080}, pair, 0, std::nullopt},
      {"empty", {0, 0, 0, 0}, pair, 0, std::nullopt},
      {"not a number", {nan, 0, 1920, 1080}, pair, 0, std::nullopt},
      {"no monitors", {0, 0, 1920, 1080}, {}, 0, std::nullopt},
      {"primary out of range", {0, 0, 1920, 1080}, pair, 2, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(monitor_covering(c.frame, c.monitors, c.primary), c.expected);
  }
}

}  // namespace
}  // namespace velmora::capture::panel
