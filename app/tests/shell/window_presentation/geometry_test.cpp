// Where new and returning windows are placed, on plain numbers.

#include <gtest/gtest.h>

#include "shell/window_presentation/geometry.h"

namespace velmora::shell::window_presentation {
namespace {

// Uses one rectangle for both of the monitor's areas, so these tests cannot tell which of the two
// the code reads.
MonitorInfo monitor(PhysicalRect work, double scale) { return {work, work, scale}; }

TEST(WindowGeometry, NewWindowsShrinkToTheWorkAreaAndSitCentredALittleLow) {
  struct Case {
    const char* name;
    MonitorInfo monitor;
    WindowSizes sizes;
    FitPlan plan;
  };
  // Sizes are in points and positions in pixels. In the first row 1440 x 900 pixels at scale 2 are
  // 720 x 450 points; less 48 and 88 that leaves 672 x 362, below even the minimum, so both sizes
  // shrink to it. Its y is (900 - 724) / 2 = 88 less 20 points, or 40 pixels, which gives 48.
  const Case cases[] = {
      {"scale 2, too small for the preferred size", monitor({0, 0, 1440, 900}, 2.0), {1040, 720, 760, 520},
       {{672, 362}, {672, 362}, {48, 48}}},
      {"scale 2, room enough", monitor({0, 0, 2880, 1750}, 2.0), {1040, 720, 760, 520},
       {{760, 520}, {1040, 720}, {400, 115}}},
      {"scale 1 settings window", monitor({0, 0, 1440, 900}, 1.0), {760, 700, 680, 560},
       {{680, 560}, {760, 700}, {340, 80}}},
      {"a scale below 1 counts as 1", monitor({0, 0, 1440, 900}, 0.5), {760, 700, 680, 560},
       {{680, 560}, {760, 700}, {340, 80}}},
      {"second monitor left of the first", monitor({-1920, 24, 1920, 1056}, 1.0), {620, 480, 420, 320},
       {{420, 320}, {620, 480}, {-1270, 292}}},
      {"a work area smaller than the margins keeps one point", monitor({0, 0, 40, 60}, 1.0), {620, 480, 420, 320},
       {{1, 1}, {1, 1}, {19, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plan_fit(c.monitor, c.sizes), c.plan);
  }
}

TEST(WindowGeometry, OnlyAMostlyHiddenWindowIsBroughtBack) {
  const MonitorInfo left = monitor({0, 0, 1000, 800}, 1.0);
  const MonitorInfo right = monitor({1000, 0, 1000, 800}, 1.0);
  const MonitorInfo monitors[] = {left, right};
  struct Case {
    const char* name;
    PhysicalRect window;
    std::optional<MonitorInfo> target;
    std::optional<PhysicalPoint> moved;
  };
  // Visibility is measured by area. At x = -280 a window 400 wide shows 120 columns, exactly 30 %,
  // and stays; at -290 it shows 110, or 27.5 %, and moves to (1000 - 400) / 2 = 300 and (800 -
  // 300) / 2 = 250. Centring 1200 x 900 would give a negative corner, so that window is held at
  // the work area's own corner.
  const Case cases[] = {
      {"fully on one monitor", {100, 100, 400, 300}, left, std::nullopt},
      {"split over two monitors", {800, 100, 400, 300}, left, std::nullopt},
      {"exactly 30 % visible", {-280, 100, 400, 300}, left, std::nullopt},
      {"less than 30 % visible", {-290, 100, 400, 300}, left, PhysicalPoint{300, 250}},
      {"entirely off screen, centred on the target", {5000, 5000, 400, 300}, right, PhysicalPoint{1300, 250}},
      {"a zero size always moves", {100, 100, 0, 0}, left, PhysicalPoint{500, 400}},
      {"larger than the work area sits at its corner", {5000, 0, 1200, 900}, left, PhysicalPoint{0, 0}},
      {"no monitor to go to", {5000, 5000, 400, 300}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bring_back_on_screen(c.window, monitors, c.target), c.moved);
  }
}

}  // namespace
}  // namespace velmora::shell::window_presentation
