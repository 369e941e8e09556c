#include "linux/portal_screenshot.h"

#include <gtest/gtest.h>

namespace velmora::native::linux_platform {
namespace {

using screenshot::PixelRect;
using screenshot::ScreenImage;

// Each pixel's blue byte is its column and its green byte its row, so a cut
// shows where each of its pixels came from.
ScreenImage numbered(std::int64_t width, std::int64_t height) {
  ScreenImage image{width, height, width * 4, false, {}};
  image.bgra.resize(static_cast<std::size_t>(width * height * 4));
  for (std::int64_t y = 0; y < height; ++y)
    for (std::int64_t x = 0; x < width; ++x) {
      std::uint8_t* p = image.bgra.data() + (y * width + x) * 4;
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[3] = 0xff;
    }
  return image;
}

// The portal pictures the whole desktop at its largest output scale; the cut
// is the area in the own pixels of the output it lies on.
TEST(PortalScreenshot, TheDesktopPictureIsCutToTheAreaInItsOutputsOwnPixels) {
  struct Case {
    const char* name;
    std::int64_t portal_width, portal_height;  // the portal's picture
    PixelRect area;                            // in a 40 x 20 desktop of logical pixels
    double scale;                              // the output's pixels per logical pixel
    std::pair<int, int> size;                  // the cut's
    std::pair<int, int> first, second, last;   // source column and row of the cut's pixels 0,0, 1,1 and the last
  };
  const Case cases[] = {
      {"the whole desktop", 40, 20, {0, 0, 40, 20}, 1, {40, 20}, {0, 0}, {1, 1}, {39, 19}},
      {"the right display of two", 40, 20, {20, 0, 20, 20}, 1, {20, 20}, {20, 0}, {21, 1}, {39, 19}},
      {"an output of scale 1 in a picture at scale 2: every second pixel", 80, 40, {20, 10, 10, 5}, 1, {10, 5},
       {40, 20}, {42, 22}, {58, 28}},
      {"an output of scale 2 in a picture at scale 2: its own pixels, copied", 80, 40, {20, 10, 10, 5}, 2, {20, 10},
       {40, 20}, {41, 21}, {59, 29}},
      {"the scale-2 output right of a scale-1 one, whole", 80, 40, {20, 0, 20, 20}, 2, {40, 40}, {40, 0}, {41, 1},
       {79, 39}},
      {"an output of scale 1.5 in a picture at scale 2", 80, 40, {0, 0, 20, 20}, 1.5, {30, 30}, {0, 0}, {1, 1},
       {38, 38}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenImage cut = cut_to_desktop(numbered(c.portal_width, c.portal_height), 40, 20, c.area, c.scale);
    ASSERT_EQ((std::pair<int, int>(cut.width, cut.height)), c.size);
    ASSERT_EQ(cut.stride, cut.width * 4);
    auto source = [&](std::int64_t x, std::int64_t y) {
      const std::uint8_t* p = cut.pixels() + y * cut.stride + x * 4;
      return std::pair<int, int>{p[0], p[1]};
    };
    EXPECT_EQ(source(0, 0), c.first);
    EXPECT_EQ(source(1, 1), c.second);
    EXPECT_EQ(source(cut.width - 1, cut.height - 1), c.last);
  }
}

}  // namespace
}  // namespace velmora::native::linux_platform
