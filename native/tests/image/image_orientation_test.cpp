/*
 * Checks how a decoded raster picture is turned, mirrored, shrunk and reduced to 8-bit RGB.
 * One-channel pictures are written as rows of letters, so an expected layout can be read directly,
 * and whole images are compared so that swapped sides show as well.
 */
#include "image/image_orientation.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::native::image {
namespace {

// A one-channel image from rows of letters, e.g. "abc/def".
RasterImage letters(const std::string& rows) {
  RasterImage image;
  image.channels = 1;
  std::uint32_t width = 0;
  // Each slash closes a row and the line after the loop counts the last one, so "ad/be/cf" is 2
  // wide and 3 high. Rows must be equally long, because the width is taken from the last letter
  // written.
  for (char c : rows) {
    if (c == '/') {
      ++image.height;
      width = 0;
      continue;
    }
    image.pixels.push_back(static_cast<std::uint8_t>(c));
    image.width = ++width;
  }
  ++image.height;
  return image;
}

TEST(ImageOrientation, EveryOrientationTurnsOrMirrorsTheSamples) {
  struct Case {
    int orientation;
    const char* expected;
  } cases[] = {
      {1, "abc/def"}, {2, "cba/fed"},    {3, "fed/cba"},    {4, "def/abc"},    {5, "ad/be/cf"},
      {6, "da/eb/fc"}, {7, "fc/eb/da"}, {8, "cf/be/ad"},   {0, "abc/def"},    {9, "abc/def"},
  };
  // 0 and 9 lie outside the range 1 to 8 and leave the picture as it is. Orientations 5 to 8 swap
  // the sides.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    EXPECT_EQ(apply_orientation(letters("abc/def"), c.orientation), letters(c.expected));
  }
}

TEST(ImageOrientation, QuarterTurnsClockwise) {
  struct Case {
    int degrees;
    const char* expected;
  } cases[] = {{0, "abc/def"}, {90, "da/eb/fc"}, {-270, "da/eb/fc"}, {180, "fed/cba"}, {270, "cf/be/ad"}, {-90, "cf/be/ad"}};
  // Negative angles turn the other way, so -270 must equal 90.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degrees);
    EXPECT_EQ(rotate_clockwise(letters("abc/def"), c.degrees), letters(c.expected));
  }
}

TEST(ImageOrientation, FitsTheLongestSideWithoutEnlarging) {
  struct Case {
    PixelSize size;
    std::uint32_t max_side;
    PixelSize expected;
  } cases[] = {
      {{4000, 3000}, 256, {256, 192}}, {{3000, 4000}, 256, {192, 256}}, {{100, 50}, 256, {100, 50}},
      {{256, 256}, 256, {256, 256}},   {{5000, 1}, 32, {32, 1}},         {{1920, 1080}, 1024, {1024, 576}},
  };
  // The longer side sets the scale: 1080 * 1024 / 1920 = 576. For 5000 x 1 in 32 the height would
  // fall to 0 and is held at 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size.width << "x" << c.size.height << " in " << c.max_side);
    EXPECT_EQ(fit_within(c.size, c.max_side), c.expected);
  }
}

TEST(ImageOrientation, ScalingDownAveragesEachSourceBox) {
  RasterImage image;
  image.width = 4;
  image.height = 2;
  image.channels = 1;
  image.pixels = {0, 2, 4, 6, 10, 12, 14, 16};
  const RasterImage small = scale_down(image, {2, 1});
  EXPECT_EQ(small.width, 2u);
  EXPECT_EQ(small.height, 1u);
  // Each target pixel is the mean of a 2 x 2 box: (0 + 2 + 10 + 12) / 4 = 6 and (4 + 6 + 14 + 16)
  // / 4 = 10.
  EXPECT_EQ(small.pixels, (std::vector<std::uint8_t>{6, 10}));
  // A target larger than the picture returns it unchanged.
  EXPECT_EQ(scale_down(image, {8, 4}), image);
}

TEST(ImageOrientation, ReducesToRgb8OverWhite) {
  struct Case {
    const char* name;
    std::uint8_t channels;
    std::uint8_t bytes_per_sample;
    std::vector<std::uint8_t> pixel;
    std::vector<std::uint8_t> expected;
  } cases[] = {
      {"gray", 1, 1, {40}, {40, 40, 40}},
      {"transparent gray", 2, 1, {0, 0}, {255, 255, 255}},
      {"opaque rgba", 4, 1, {10, 20, 30, 255}, {10, 20, 30}},
      {"half-covered black", 4, 1, {0, 0, 0, 128}, {127, 127, 127}},
      {"16-bit rgb", 3, 2, {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00}, {255, 128, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage image;
    image.width = image.height = 1;
    image.channels = c.channels;
    image.bytes_per_sample = c.bytes_per_sample;
    image.pixels = c.pixel;
    // White fills what alpha leaves open: black at alpha 128 becomes 255 - 128 = 127. Samples of
    // 16 bits have their high byte first, so 0x80, 0x00 becomes 128.
    EXPECT_EQ(to_rgb8(image).pixels, c.expected);
  }
}

}  // namespace
}  // namespace velmora::native::image
