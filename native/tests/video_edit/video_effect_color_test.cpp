/*
 * Checks how colour text becomes channel values and how a gradient angle becomes a start and an
 * end point. Colours are compared as whole bytes, while the points are compared as doubles with a
 * small tolerance.
 */
#include "video_edit/video_effect_color.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::native::video_edit {
namespace {

struct Bytes {
  int r, g, b, a;
  bool operator==(const Bytes&) const = default;
};

// Rounding to the nearest byte makes exact comparison possible: an alpha of 128/255 comes back as
// 128 despite floating-point error.
Bytes bytes_of(const image::Rgba& c) {
  return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255)),
          int(std::lround(c.a * 255))};
}

TEST(ColorText, ReadsTheHexadecimalAfterTheFirstCharacter) {
  const std::pair<const char*, Bytes> cases[] = {
      {"#FF000080", {255, 0, 0, 128}},
      {"#ff0000", {255, 0, 0, 255}},
      {"#F00", {0, 15, 0, 255}},          // short forms are not expanded
      {"red", {0, 0, 237, 255}},          // "ed" read as hexadecimal
      {"#GGGGGGGG", {0, 0, 0, 0}},        // eight characters that do not read
      {"#GGGGGG", {0, 0, 0, 255}},
      {"", {0, 0, 0, 255}},
      {"#", {0, 0, 0, 255}},
      {"#FFFFFFFFF", {255, 255, 255, 255}},  // nine digits: the low 24 bits
      {"#+12345", {0x01, 0x23, 0x45, 255}},
      {"#-12345", {0, 0, 0, 255}},
      {"#11223344556677889", {0, 0, 0, 255}},  // more than 64 bits
      {"\xC3\xA9" "00FF00", {0, 255, 0, 255}},  // the first character may be several bytes
  };
  // The digits are read as one number and split afterwards: F00 is 0x000F00, which puts 15 in
  // green and nothing in red.
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(bytes_of(cg_color(text)), expected);
  }
}

TEST(GradientGeometry, FollowsTheCssAngleConvention) {
  struct Case {
    double angle;
    image::PointF start, end;
  };
  const Case cases[] = {
      {0, {50, 0}, {50, 50}},    {90, {0, 25}, {100, 25}},
      {180, {50, 50}, {50, 0}},  {270, {100, 25}, {0, 25}},
  };
  // Here y grows upwards: angle 0, which CSS points to the top, runs from y = 0 to y = 50.
  const image::RectF extent{0, 0, 100, 50};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    const auto [start, end] = gradient_endpoints(c.angle, extent);
    EXPECT_NEAR(start.x, c.start.x, 1e-9);
    EXPECT_NEAR(start.y, c.start.y, 1e-9);
    EXPECT_NEAR(end.x, c.end.x, 1e-9);
    EXPECT_NEAR(end.y, c.end.y, 1e-9);
  }
  // CSS makes the line |w·sin| + |h·cos| long, so that the corners get the end colours: (100 + 50)
  // × 0.7071 = 106.07, which is 75·√2. Its middle stays at the centre of the extent.
  const auto [s, e] = gradient_endpoints(45, extent);
  EXPECT_NEAR(std::hypot(e.x - s.x, e.y - s.y), 75 * std::sqrt(2.0), 1e-9);
  EXPECT_NEAR((s.x + e.x) / 2, 50, 1e-9);
  EXPECT_NEAR((s.y + e.y) / 2, 25, 1e-9);
}

}  // namespace
}  // namespace velmora::native::video_edit
