// The camera picture as bubble and export draw it: geometry by shape and
// border, and the pixels of fill, crop, mirror, ring and shape.

#include <gtest/gtest.h>

#include "recording/camera_presentation_renderer.h"

namespace velmora::native::recording {
namespace {

using video_edit_models::VideoCameraLayerDTO;
using video_edit_models::VideoCameraShapeDTO;

// The default rectangle covers the whole canvas, so geometry can be read directly from the canvas
// size. The optional flags are passed on unset, which lets the cases check that unset means no
// mirror and no ring.
VideoCameraLayerDTO layer(VideoCameraShapeDTO shape, std::optional<bool> mirrored, std::optional<bool> border,
                          video_edit_models::NormalizedVideoRectDTO rect = {0, 0, 1, 1}) {
  VideoCameraLayerDTO l;
  l.visible = true;
  l.rect = rect;
  l.shape = shape;
  l.mirrored = mirrored;
  l.border_visible = border;
  return l;
}

TEST(CameraPresentationRenderer, GeometryByShapeAndBorder) {
  struct Case {
    const char* name;
    VideoCameraLayerDTO layer;
    double radius;
    double border;
    bool mirrored;
  };
  // Sizes follow the target's shorter side, here 200: a circle's radius is half of it, a rounded
  // corner a tenth, and the ring 1.2 percent, which gives 2.4.
  const Case cases[] = {
      {"circle", layer(VideoCameraShapeDTO::circle, std::nullopt, std::nullopt), 100, 0, false},
      {"rounded with ring", layer(VideoCameraShapeDTO::rounded, true, true), 20, 2.4, true},
      {"rectangle", layer(VideoCameraShapeDTO::rectangle, false, false), 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto g = CameraPresentationRenderer::geometry(c.layer, 1280, 720, 300, 200);
    EXPECT_EQ(g.target, (image::RectF{0, 0, 300, 200}));
    EXPECT_DOUBLE_EQ(g.corner_radius, c.radius);
    EXPECT_DOUBLE_EQ(g.border_width, c.border);
    EXPECT_EQ(g.mirrored, c.mirrored);
    // The width would need only 300 / 1280, about 0.234, against 0.278 for the height. The smaller
    // scale would leave part of the target uncovered.
    EXPECT_DOUBLE_EQ(g.scale, 200.0 / 720);  // the taller share wins: aspect fill
  }
  // The inner edge of the ring keeps the outline: radius 20 − 2.4.
  const auto g = CameraPresentationRenderer::geometry(layer(VideoCameraShapeDTO::rounded, true, true), 1, 1, 300, 200);
  // The frame was given as 1 x 1 here, so radius and ring must come from the target and not from
  // the camera's size.
  EXPECT_DOUBLE_EQ(g.corner_radius - g.border_width, 17.6);
}

// Green edges that an aspect fill into a square must cut, red and blue halves
// between them.
CameraFrame striped_frame() {
  CameraFrame f;
  f.width = 1280;
  f.height = 720;
  f.stride = f.width * 4;
  // The cast comes before the multiplication, so the byte count is worked out in size_t rather
  // than int.
  f.bgra.resize(static_cast<std::size_t>(f.stride) * f.height);
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      std::uint8_t* p = f.bgra.data() + static_cast<std::size_t>(y) * f.stride + x * 4;
      // A square crop keeps the full height of 720 and the middle 720 columns, so (1280 - 720) / 2
      // = 280 go on each side. The green covers exactly the columns 0 to 279 and 1000 to 1279, and
      // any green in a square target means a wrong crop.
      const bool edge = x < 280 || x >= 1000;
      p[0] = !edge && x >= 640 ? 255 : 0;  // blue
      p[1] = edge ? 255 : 0;               // green
      p[2] = !edge && x < 640 ? 255 : 0;   // red
      p[3] = 255;
    }
  return f;
}

// Probes compare colour classes instead of exact values, because scaling may shift a channel
// slightly.
enum class Seen { transparent, red, blue, green, white, other };

Seen seen(const image::Image& img, int x, int y) {
  const image::Bgra p = img.pixel(x, y);
  // Alpha is tested first, since a fully transparent pixel's colour means nothing. Partly covered
  // edge pixels below 250 become other, which no probe expects, so probes must stay clear of
  // smoothed edges.
  if (p.a == 0) return Seen::transparent;
  if (p.a < 250) return Seen::other;
  if (p.r > 240 && p.g > 240 && p.b > 240) return Seen::white;
  if (p.r > 200 && p.g < 40 && p.b < 40) return Seen::red;
  if (p.b > 200 && p.r < 40 && p.g < 40) return Seen::blue;
  if (p.g > 200 && p.r < 40 && p.b < 40) return Seen::green;
  return Seen::other;
}

TEST(CameraPresentationRenderer, FillsCropsMirrorsAndShapesThePicture) {
  const CameraFrame frame = striped_frame();
  // A 500 x 500 target at (250, 250) of a 1000 x 1000 canvas: ring 6 px,
  // corner radius 50.
  const video_edit_models::NormalizedVideoRectDTO square{0.25, 0.25, 0.5, 0.5};
  struct Probe {
    int x, y;
    Seen expected;
  };
  struct Case {
    const char* name;
    VideoCameraLayerDTO layer;
    std::vector<Probe> probes;
  };
  // Probes are in canvas coordinates, and the target spans 250 to 749, so 251 is just inside and
  // 249 just outside. The ring fills 250 to 255, which makes 252 white and 260 picture. Corner
  // pixel (252, 252) is about 68 from the corner's centre at (300, 300), beyond the radius of 50.
  // In the circle, (300, 300) is about 283 from the centre, beyond 250, while (510, 260) is about
  // 240 away and lies in the right, blue half.
  const Case cases[] = {
      {"plain: the sides are cut equally",
       layer(VideoCameraShapeDTO::rectangle, std::nullopt, std::nullopt, square),
       {{251, 500, Seen::red}, {748, 500, Seen::blue}, {251, 251, Seen::red}, {249, 500, Seen::transparent},
        {751, 500, Seen::transparent}, {500, 249, Seen::transparent}, {10, 10, Seen::transparent}}},
      {"mirrored", layer(VideoCameraShapeDTO::rectangle, true, std::nullopt, square),
       {{251, 500, Seen::blue}, {748, 500, Seen::red}}},
      {"ring and rounded corners", layer(VideoCameraShapeDTO::rounded, false, true, square),
       {{252, 500, Seen::white}, {260, 500, Seen::red}, {740, 500, Seen::blue}, {747, 500, Seen::white},
        {252, 252, Seen::transparent}, {747, 747, Seen::transparent}}},
      {"circle", layer(VideoCameraShapeDTO::circle, false, false, square),
       {{300, 300, Seen::transparent}, {260, 500, Seen::red}, {510, 260, Seen::blue}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto img = CameraPresentationRenderer::image(frame, c.layer, 1000, 1000);
    ASSERT_TRUE(img);
    for (const Probe& p : c.probes) {
      SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
      EXPECT_EQ(seen(*img, p.x, p.y), p.expected);
    }
  }
}

TEST(CameraPresentationRenderer, AStrongReductionKeepsTheCropAndTheColours) {
  // 1280x720 into 100 x 100: the frame is reduced before it is sampled.
  auto img = CameraPresentationRenderer::image(
      striped_frame(), layer(VideoCameraShapeDTO::rectangle, false, false, {0.25, 0.25, 0.5, 0.5}), 200, 200);
  ASSERT_TRUE(img);
  struct Probe {
    int x, y;
    Seen expected;
  };
  // The target spans 50 to 149, and one output pixel stands for 7.2 frame pixels. Red at 51 and
  // blue at 148 therefore show that averaging did not pull in the green next to the crop.
  const Probe probes[] = {{51, 100, Seen::red},  {51, 51, Seen::red},          {148, 148, Seen::blue},
                          {148, 100, Seen::blue}, {48, 100, Seen::transparent}, {100, 151, Seen::transparent}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_EQ(seen(*img, p.x, p.y), p.expected);
  }
}

TEST(CameraPresentationRenderer, AFrameWithoutPixelsDrawsNothing) {
  CameraFrame empty;
  auto img = CameraPresentationRenderer::image(empty, layer(VideoCameraShapeDTO::rectangle, false, false), 8, 8);
  // Missing pixels are not an error: the caller still gets an image. The layer covers the whole
  // canvas, so the centre would be painted if anything were drawn.
  ASSERT_TRUE(img);
  EXPECT_EQ(seen(*img, 4, 4), Seen::transparent);
}

}  // namespace
}  // namespace velmora::native::recording
