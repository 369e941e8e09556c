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

TEST(PortalScreenshot, TheDesktopPictureIsCutToTheDisplayInDesktopPixels) {
  struct Case {
    const char* name;
    std::int64_t portal_width, portal_height;  // the portal's picture
    PixelRect area;                            // in a 40 x 20 desktop
    std::pair<int, int> first, last;           // source column and row of the cut's first and last pixel
  };
  const Case cases[] = {
      {"the whole desktop", 40, 20, {0, 0, 40, 20}, {0, 0}, {39, 19}},
      {"the right display of two", 40, 20, {20, 0, 20, 20}, {20, 0}, {39, 19}},
      {"a picture in device pixels at scale 2", 80, 40, {20, 10, 10, 5}, {40, 20}, {58, 28}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenImage cut = cut_to_desktop(numbered(c.portal_width, c.portal_height), 40, 20, c.area);
    ASSERT_EQ(cut.width, c.area.width);
    ASSERT_EQ(cut.height, c.area.height);
    ASSERT_EQ(cut.stride, c.area.width * 4);
    const std::uint8_t* first = cut.pixels();
    const std::uint8_t* last = cut.pixels() + cut.pixel_bytes() - 4;
    EXPECT_EQ((std::pair<int, int>{first[0], first[1]}), c.first);
    EXPECT_EQ((std::pair<int, int>{last[0], last[1]}), c.last);
  }
}

}  // namespace
}  // namespace velmora::native::linux_platform
