/*
 * Checks how a camera picture is cropped, mirrored, shaped and placed on a surface. A two-coloured
 * picture makes the crop and the mirroring visible in single pixels, and one shared layer
 * rectangle gives a 100 × 100 result whose sample points the tests rely on. Changing the picture
 * size, the rectangle or the 400 × 200 surface moves those points.
 */
#include "video_edit/camera_presentation.h"

#include <gtest/gtest.h>

#include "image/synthetic_frames.h"

namespace velmora::native::video_edit {
namespace {

using image::Bgra;
using image::testing::describe;

// Channels are in blue, green, red, alpha order, so the third value is red.
constexpr Bgra kLeft{0, 0, 255, 255};    // red
constexpr Bgra kRight{255, 0, 0, 255};   // blue
constexpr Bgra kWhite{255, 255, 255, 255};

// A 200 × 100 camera picture, red on the left half and blue on the right.
image::Image halves() {
  // The whole frame starts red; the loop then overwrites columns 100 to 199, four bytes a pixel.
  auto img = image::testing::solid_frame(200, 100, kLeft);
  for (std::int32_t y = 0; y < 100; ++y)
    for (std::int32_t x = 100; x < 200; ++x) std::memcpy(img.row(y) + x * 4, &kRight, 4);
  return img;
}

models::VideoCameraLayerDTO layer(models::VideoCameraShapeDTO shape) {
  models::VideoCameraLayerDTO l;
  l.visible = true;
  l.rect = {0.5, 0.5, 0.25, 0.5};  // 100 × 100 at (200, 100) of a 400 × 200 surface
  l.shape = shape;
  return l;
}

TEST(DrawnCameraPresentation, FillsTheSquareMirrorsAndClipsToTheShape) {
  const DrawnCameraPresentation presentation;
  const auto camera = halves();
  struct Case {
    const char* name;
    models::VideoCameraShapeDTO shape;
    bool mirrored;
    Bgra left, corner;
  };
  // Column 25 of the result is source column 50 + 25 = 75, which is red. Mirrored, it is 50 + 99 −
  // 25 = 124, which is blue. The corner is fully transparent where the shape cuts it away.
  const Case cases[] = {
      {"rectangle", models::VideoCameraShapeDTO::rectangle, false, kLeft, kLeft},
      {"mirrored", models::VideoCameraShapeDTO::rectangle, true, kRight, kRight},
      {"rounded", models::VideoCameraShapeDTO::rounded, false, kLeft, Bgra{}},
      {"circle", models::VideoCameraShapeDTO::circle, false, kLeft, Bgra{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = layer(c.shape);
    if (c.mirrored) l.mirrored = true;
    const auto placed = presentation.image(camera, l, {400, 200});
    ASSERT_TRUE(placed.has_value());
    EXPECT_EQ(std::tuple(placed->x, placed->y, placed->image.width(), placed->image.height()), std::tuple(200, 100, 100, 100));
    // Covering the square crops the picture's outer quarters: both halves show.
    EXPECT_EQ(placed->image.pixel(25, 50), c.left) << describe(placed->image.pixel(25, 50));
    EXPECT_EQ(placed->image.pixel(0, 0), c.corner) << describe(placed->image.pixel(0, 0));
  }
  // Corners: a radius of 10 keeps (4, 4) and loses (1, 1); a circle loses (10, 10).
  const auto rounded = presentation.image(camera, layer(models::VideoCameraShapeDTO::rounded), {400, 200});
  // The centre of pixel (4, 4) lies 5.5 × √2 ≈ 7.8 from the arc's centre at (10, 10), inside the
  // radius; that of (1, 1) lies about 12 away.
  EXPECT_EQ(rounded->image.pixel(4, 4), kLeft);
  const auto circle = presentation.image(camera, layer(models::VideoCameraShapeDTO::circle), {400, 200});
  // In a circle of radius 50, the centre of pixel (10, 10) is 39.5 × √2 ≈ 55.9 from the middle.
  EXPECT_EQ(circle->image.pixel(10, 10), Bgra{});
}

TEST(DrawnCameraPresentation, TheBorderRingsTheEdgeInWhite) {
  auto l = layer(models::VideoCameraShapeDTO::rectangle);
  l.border_visible = true;
  const auto placed = DrawnCameraPresentation().image(halves(), l, {400, 200});
  ASSERT_TRUE(placed.has_value());
  // Columns 0 and 99 are the outermost ones, so the border is drawn inside the layer and does not
  // enlarge it.
  EXPECT_EQ(placed->image.pixel(0, 50), kWhite);
  EXPECT_EQ(placed->image.pixel(99, 50), kWhite);
  EXPECT_EQ(placed->image.pixel(25, 50), kLeft);
}

TEST(DrawnCameraPresentation, ALayerOffTheSurfaceGivesNothing) {
  auto l = layer(models::VideoCameraShapeDTO::rectangle);
  // The left edge falls at 1.5 × 400 = 600, past the surface's width of 400. The result is then
  // absent, not an empty image.
  l.rect = {1.5, 0, 0.25, 0.25};
  EXPECT_FALSE(DrawnCameraPresentation().image(halves(), l, {400, 200}).has_value());
}

}  // namespace
}  // namespace velmora::native::video_edit
