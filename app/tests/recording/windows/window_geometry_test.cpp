/*
 * Pins the pixel arithmetic that places and shapes the recording windows, feeding literal monitors
 * and sizes to each function and comparing whole results. Monitors, recorded areas and positions
 * are in physical pixels, while the bar and editor sizes are in points, so the scale has to be
 * applied between them. The shape tests compare rectangle lists including their order, and use
 * area() where only bounds matter.
 */
#include "recording/windows/window_geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::recording::windows {
namespace {

using shell::window_presentation::PhysicalRect;

// Fills both of the monitor's rectangles with the same values, so the expected numbers can be
// worked out from one rectangle.
MonitorInfo work(int x, int y, int width, int height, double scale) {
  return MonitorInfo{PhysicalRect{x, y, width, height}, PhysicalRect{x, y, width, height}, scale};
}

// Scaled margin and size come off the far edge, then the near edge wins: with 400 pixels from x
// 100, 100 + 400 - 24 - 460 = 16 is raised to 100.
TEST(RecordingWindowGeometry, ControlBarSitsInTheBottomRightCornerOfTheWorkArea) {
  struct Case {
    const char* name;
    MonitorInfo monitor;
    PhysicalPoint expected;
  } cases[] = {
      {"full hd", work(0, 0, 1920, 1080, 1), {1436, 960}},
      {"second monitor left of the primary", work(-1920, 0, 1920, 1040, 1), {-484, 920}},
      {"scale 1.5", work(0, 0, 2880, 1620, 1.5), {2154, 1440}},
      // 24, 460 and 96 times 1.0625 give 25.5, 488.75 and 102: halves round up.
      {"halves round away from zero", work(0, 0, 1000, 1000, 1.0625), {485, 872}},
      {"narrower than the bar keeps the left edge", work(100, 0, 400, 700, 1), {100, 580}},
      {"lower than the bar keeps the top edge", work(0, 50, 1920, 100, 1), {1436, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(control_bar_position(c.monitor), c.expected);
  }
}

// The cases fix the order of preference: bottom right, bottom left, top right, and bottom right
// again if no corner is clear. Recording the bottom half rules out both lower corners, which
// leaves y = 24 at the top.
TEST(RecordingWindowGeometry, ControlBarKeepsClearOfTheRecordedArea) {
  // The bar is 460 x 96 with a margin of 24; on full HD its corner is (1436, 960).
  struct Case {
    const char* name;
    MonitorInfo monitor;
    PhysicalRect recorded;
    PhysicalPoint expected;
  } cases[] = {
      {"an area away from the corner leaves it", work(0, 0, 1920, 1080, 1), {100, 100, 400, 300}, {1436, 960}},
      {"touching the corner's edge is clear", work(0, 0, 1920, 1080, 1), {0, 0, 1436, 1080}, {1436, 960}},
      {"over the bottom right: bottom left", work(0, 0, 1920, 1080, 1), {1000, 500, 920, 580}, {24, 960}},
      {"the bottom half: top right", work(0, 0, 1920, 1080, 1), {0, 540, 1920, 540}, {1436, 24}},
      {"the right half: bottom left", work(0, 0, 1920, 1080, 1), {960, 0, 960, 1080}, {24, 960}},
      {"all but the left column", work(0, 0, 1920, 1080, 1), {500, 0, 1420, 1080}, {24, 960}},
      {"a middle column: the corners", work(0, 0, 1920, 1080, 1), {700, 0, 500, 1080}, {1436, 960}},
      {"the whole output: the corner, as before", work(0, 0, 1920, 1080, 1), {0, 0, 1920, 1080}, {1436, 960}},
      {"all but the top strip the bar fits: top right", work(0, 0, 1920, 1080, 1), {0, 130, 1920, 950}, {1436, 24}},
      {"a second output's own work area", work(1920, 0, 1920, 1040, 1), {2700, 300, 1140, 740}, {1944, 920}},
      {"scale 2 counts the bar in pixels", work(0, 0, 3840, 2160, 2), {1600, 1000, 2240, 1160}, {48, 1920}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(control_bar_position(c.monitor, c.recorded), c.expected);
  }
}

// The expected values are preferred size, lower size and position. They fit a 24-point margin on
// each side and 40 more points of height: 400 - 48 - 40 = 312. In the last case y is (20 - 1 - 40)
// / 2 = -10.5, which truncates toward zero to -10.
TEST(RecordingWindowGeometry, QuickEditorIsBoundedByTheWorkAreaAndCentred) {
  struct Case {
    const char* name;
    MonitorInfo monitor;
    EditorPlan expected;
  } cases[] = {
      {"800 x 600 points at scale 2", work(0, 0, 1600, 1200, 2), {{720, 480}, {600, 360}, {80, 80}}},
      {"large screen", work(0, 0, 1920, 1080, 1), {{720, 480}, {600, 360}, {600, 280}}},
      {"odd remainders truncate", work(10, 20, 1921, 1081, 1), {{720, 480}, {600, 360}, {610, 300}}},
      {"small screen shrinks both sizes", work(-1000, -500, 500, 400, 1), {{452, 312}, {452, 312}, {-976, -476}}},
      {"a scale below 1 counts as 1", work(0, 0, 100, 100, 0.5), {{52, 12}, {52, 12}, {24, 24}}},
      {"no room at all leaves one point", work(0, 0, 20, 20, 1), {{1, 1}, {1, 1}, {9, -10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(completed_editor_plan(c.monitor), c.expected);
  }
}

// Overlapping rectangles count twice, so a total equal to the ring's own area also rules out
// overlap.
int area(const std::vector<PhysicalRect>& rects) {
  int total = 0;
  for (const auto& r : rects) total += r.width * r.height;
  return total;
}

TEST(RecordingWindowGeometry, BorderShapeIsOnlyTheRing) {
  EXPECT_EQ(ring_shape(800, 600, 4), (std::vector<PhysicalRect>{
                                         {0, 0, 800, 4}, {0, 4, 4, 592}, {796, 4, 4, 592}, {0, 596, 800, 4}}));
  EXPECT_EQ(area(ring_shape(800, 600, 4)), 800 * 600 - 792 * 592);
  // Two 4-pixel sides fill a width of 8, so the ring collapses into a single rectangle.
  EXPECT_EQ(ring_shape(8, 30, 4), (std::vector<PhysicalRect>{{0, 0, 8, 30}}));
  EXPECT_TRUE(ring_shape(0, 30, 4).empty());
}

TEST(RecordingWindowGeometry, PanelShapeCutsTheCornersAlongTheRadius) {
  EXPECT_EQ(rounded_panel_shape(20, 20, 2, 4), (std::vector<PhysicalRect>{
                                                   {4, 2, 12, 1}, {3, 3, 14, 1}, {2, 4, 16, 12}, {3, 16, 14, 1},
                                                   {4, 17, 12, 1}}));
  const auto bar = rounded_panel_shape(460, 96, 4, 16);
  ASSERT_FALSE(bar.empty());
  EXPECT_LT(area(bar), 452 * 88);
  // The cut must stay below four full 16 x 16 corner squares, since a rounded corner keeps part of
  // its square.
  EXPECT_GT(area(bar), 452 * 88 - 4 * 16 * 16);
  EXPECT_EQ(rounded_panel_shape(460, 96, 4, 0), (std::vector<PhysicalRect>{{4, 4, 452, 88}}));
  // An inset of 4 on both sides uses up the width of 8.
  EXPECT_TRUE(rounded_panel_shape(8, 96, 4, 16).empty());
}

}  // namespace
}  // namespace velmora::recording::windows
