/*
 * Checks the arithmetic that turns a screen laid out in pixels into displays measured in points,
 * and turns a selected region back into pixels. The DPI resource gives a scale; positions are then
 * taken from the primary monitor's corner and divided by that scale. Cropping goes the other way,
 * multiplying by the scale and adding the monitor's own origin. The functions take plain values,
 * so no screen is needed to run the cases.
 */
#include "screenshot/screen_geometry.h"

#include <gtest/gtest.h>

#include <limits>

#include "models/capture_geometry.h"

namespace velmora::native::screenshot {
namespace {

using models::Rect;

TEST(ScreenGeometry, ReadsTheDpiResource) {
  struct Case {
    const char* resources;
    std::optional<double> dpi;
  } cases[] = {
      {"", std::nullopt},
      {"Xft.dpi:\t144\n", 144},
      {"Xcursor.size:\t24\nXft.dpi: 120\nXft.antialias:\t1\n", 120},
      {"Xft.dpi:\t96.5", 96.5},
      {"Xft.dpi:\tlarge\n", std::nullopt},
      {"Xft.dpi:\t0\n", std::nullopt},
      {"Xft.dpi:\t-96\n", std::nullopt},
      {"Xft.dpix:\t144\n", std::nullopt},
      {"Xft.dpi:\t96\nXft.dpi:\t192\n", 192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resources);
    EXPECT_EQ(dpi_from_resources(c.resources), c.dpi);
  }
  // The scale is the DPI divided by 96, hence 2.0 for 192. With no DPI it falls back to 1.0.
  EXPECT_EQ(scale_for_dpi(std::nullopt), 1.0);
  EXPECT_EQ(scale_for_dpi(192), 2.0);
}

// A point is the distance in pixels from the primary's corner divided by the scale. For the left
// monitor at scale 2, (0 - 1920) / 2 = -960 and its size becomes 960 × 540. For the one above at
// 1.25, -1440 / 1.25 = -1152 and 2560 / 1.25 = 2048. The primary itself lands at the origin.
TEST(ScreenGeometry, DisplaysAreInPointsFromThePrimaryOrigin) {
  const ScreenMonitor left{"DP-1", {0, 0, 1920, 1080}, false};
  const ScreenMonitor right{"DP-2", {1920, 0, 1920, 1080}, true};
  const ScreenMonitor above{"HDMI-1", {1920, -1440, 2560, 1440}, false};
  struct Case {
    const char* name;
    ScreenMonitor monitor;
    double scale;
    Rect frame;
  } cases[] = {
      {"primary itself", right, 1, {0, 0, 1920, 1080}},
      {"left of the primary: negative origin", left, 1, {-1920, 0, 1920, 1080}},
      {"stacked above", above, 1, {0, -1440, 2560, 1440}},
      {"scaled screen", left, 2, {-960, 0, 960, 540}},
      {"fractional scale", above, 1.25, {0, -1152, 2048, 1152}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto display = display_for(c.monitor, right, c.scale);
    ASSERT_TRUE(display);
    EXPECT_EQ(display->frame_points, c.frame);
    // Scaling changes the points but not the pixel size, which stays that of the monitor while
    // pixel_scale keeps its default.
    EXPECT_EQ(display->pixel_size, (models::Size{c.monitor.bounds.width, c.monitor.bounds.height}));
    EXPECT_DOUBLE_EQ(display->scale_factor, c.scale);
    EXPECT_EQ(display->is_primary, c.monitor.id == "DP-2");
  }
  EXPECT_EQ(display_for({"X", {0, 0, 0, 1080}, true}, right, 1),
            std::unexpected(models::ModelValidationError::invalidDisplayGeometry));
  // A scale of zero has to be refused, since the frame is found by dividing by it.
  EXPECT_FALSE(display_for(left, right, 0));
}

// A Wayland desktop's scaled output: its points are Xwayland's logical
// pixels, its pixel size and scale factor its own pixels'.
TEST(ScreenGeometry, AMonitorWithMorePixelsOfItsOwnHasThemAsItsPixelSize) {
  const ScreenMonitor first{"XWAYLAND0", {0, 0, 1920, 1080}, true};
  struct Case {
    const char* name;
    double pixel_scale;
    double scale;  // from Xft.dpi
    Rect frame;
    models::Size pixels;
    // The product of the two scales. In the last row 2 × 1.25 = 2.5, which agrees with 2560 pixels
    // across 1024 points. The frame depends on the DPI scale alone, 1280 / 1.25 = 1024, and the
    // pixel size on pixel_scale alone, 1280 × 2 = 2560.
    double scale_factor;
  } cases[] = {
      {"unscaled", 1, 1, {1920, 0, 1280, 720}, {1280, 720}, 1},
      {"scale 2", 2, 1, {1920, 0, 1280, 720}, {2560, 1440}, 2},
      {"scale 1.5", 1.5, 1, {1920, 0, 1280, 720}, {1920, 1080}, 1.5},
      {"scale 2 under a DPI of 120", 2, 1.25, {1536, 0, 1024, 576}, {2560, 1440}, 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenMonitor second{"XWAYLAND1", {1920, 0, 1280, 720}, false};
    second.pixel_scale = c.pixel_scale;
    auto display = display_for(second, first, c.scale);
    ASSERT_TRUE(display);
    EXPECT_EQ(display->frame_points, c.frame);
    EXPECT_EQ(display->pixel_size, c.pixels);
    EXPECT_DOUBLE_EQ(display->scale_factor, c.scale_factor);
  }
  ScreenMonitor unusable{"XWAYLAND1", {1920, 0, 1280, 720}, false};
  unusable.pixel_scale = 0;
  EXPECT_EQ(display_for(unusable, first, 1), std::unexpected(models::ModelValidationError::invalidDisplayGeometry));
}

TEST(ScreenGeometry, PrimaryIsTheFlaggedMonitorElseTheFirst) {
  const std::vector<ScreenMonitor> none;
  const std::vector<ScreenMonitor> unflagged{{"A", {0, 0, 10, 10}, false}, {"B", {10, 0, 10, 10}, false}};
  // The first monitor is further left and the flagged one higher up, so position plays no part in
  // the choice.
  const std::vector<ScreenMonitor> flagged{{"A", {-5, 3, 10, 10}, false}, {"B", {10, -7, 10, 10}, true}};
  EXPECT_EQ(primary_index(none), std::nullopt);
  EXPECT_EQ(primary_index(unflagged), 0u);
  EXPECT_EQ(primary_index(flagged), 1u);
}

// The source is in points from the monitor's own corner, and the result is in pixels of the whole
// screen. Near edges round down and far edges round up: 10.25 to 110.25 becomes 10 to 111, so x is
// 1920 + 10 and the width 101. At scale 2 the same edges are 20.5 and 220.5, giving 20 to 221. In
// the clamped row the right edge is 1920.0000001, which would round to 1921, one pixel past the
// monitor. A region with nothing left gives no crop.
TEST(ScreenGeometry, CropWidensToWholePixelsAndStaysOnItsMonitor) {
  const ScreenMonitor second{"B", {1920, 0, 1920, 1080}, false};
  struct Case {
    const char* name;
    Rect source;
    double scale;
    std::optional<PixelRect> pixels;
  } cases[] = {
      {"whole display", {0, 0, 1920, 1080}, 1, PixelRect{1920, 0, 1920, 1080}},
      {"fractional region widened outward", {10.25, 10.25, 100, 50}, 1, PixelRect{1930, 10, 101, 51}},
      {"scaled region", {10.25, 10.25, 100, 50}, 2, PixelRect{1940, 20, 201, 101}},
      {"an edge rounding past the monitor is clamped", {1819.9999999, 0, 100.0000002, 10}, 1,
       PixelRect{3739, 0, 101, 10}},
      {"partly outside", {-10, -10, 20, 20}, 1, PixelRect{1920, 0, 10, 10}},
      {"entirely outside", {2000, 0, 10, 10}, 1, std::nullopt},
      {"empty", {5, 5, 0, 0}, 1, std::nullopt},
      {"not finite", {std::numeric_limits<double>::infinity(), 0, 10, 10}, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(crop_on_monitor(c.source, second, c.scale), c.pixels);
  }
}

TEST(ScreenGeometry, WindowRolesMapToLayersTheListingUnderstands) {
  struct Case {
    WindowRole role;
    bool above;
    std::int64_t layer;
  } cases[] = {
      {WindowRole::normal, false, 0}, {WindowRole::dialog, false, 0}, {WindowRole::normal, true, 3},
      {WindowRole::utility, false, 3}, {WindowRole::menu, false, 101}, {WindowRole::dock, false, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.role));
    EXPECT_EQ(layer_for(c.role, c.above), c.layer);
  }
  // Docks and the desktop are never offered as windows.
  EXPECT_FALSE(models::is_eligible_window(layer_for(WindowRole::dock, false), {0, 0, 100, 100}));
  EXPECT_FALSE(models::is_eligible_window(layer_for(WindowRole::desktop, false), {0, 0, 100, 100}));
}

}  // namespace
}  // namespace velmora::native::screenshot
