/*
 * Runs pairs of Xft.dpi and GDK_SCALE settings through x11_points_scale and compares the scale
 * that comes out.
 */
#include "core/points_scale.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora::core {
namespace {

TEST(PointsScale, XftDpiFirstThenTheWholeGdkScaleThenOne) {
  struct Case {
    const char* name;
    std::optional<double> dpi;
    const char* gdk_scale;
    double expected;
  };
  // A DPI counts in units of 96, so 144 gives 1.5. NaN and 0 are treated as unset, which lets
  // GDK_SCALE decide; its unusable values (0, 1.5, two, 400) end at 1.
  const Case cases[] = {
      {"nothing set", std::nullopt, "", 1},
      {"Xft.dpi 192", 192, "", 2},
      {"Xft.dpi 144 (150 %)", 144, "", 1.5},
      {"Xft.dpi wins over GDK_SCALE", 192, "3", 2},
      {"GDK_SCALE alone", std::nullopt, "2", 2},
      {"GDK_SCALE 0", std::nullopt, "0", 1},
      {"GDK_SCALE not whole", std::nullopt, "1.5", 1},
      {"GDK_SCALE not a number", std::nullopt, "two", 1},
      {"GDK_SCALE absurd", std::nullopt, "400", 1},
      {"a DPI that is no number falls through", std::numeric_limits<double>::quiet_NaN(), "2", 2},
      {"a DPI of 0 falls through", 0.0, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(x11_points_scale(c.dpi, c.gdk_scale), c.expected);
  }
}

}  // namespace
}  // namespace velmora::core
