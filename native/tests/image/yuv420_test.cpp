/*
 * Checks an RGB to 4:2:0 conversion against a second, floating-point computation of the same
 * values. Each test builds a source image and a Planes of the same size, lets to_yuv420 fill it
 * through view(), then reads samples back through the accessors. Expected values come from bt601
 * or from a small table, with one step of tolerance for rounding; the banded run must instead
 * match the single-threaded run exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "image/band_pool.h"
#include "image/synthetic_frames.h"
#include "image/yuv420.h"

namespace velmora::native::image {
namespace {

using testing::checker_frame;
using testing::describe;
using testing::gradient_frame;
using testing::solid_frame;

// Planes with strides wider than the rows, so a row written at the wrong
// offset shows.
struct Planes {
  std::int32_t w, h, cw, ch;
  std::vector<std::uint8_t> y, cb, cr;
  // The plane sizes read w, cw and ch, so those members must stay declared before the vectors. A
  // 7x5 image gets 4x3 chroma, a luma stride of 14 and a chroma stride of 9.
  Planes(std::int32_t width, std::int32_t height)
      : w(width), h(height), cw((width + 1) / 2), ch((height + 1) / 2),
        y(std::size_t(w + 7) * std::size_t(h), 0), cb(std::size_t(cw + 5) * std::size_t(ch), 0),
        cr(std::size_t(cw + 5) * std::size_t(ch), 0) {}
  Yuv420Planes view() { return {y.data(), w + 7, cb.data(), cw + 5, cr.data(), cw + 5}; }
  int luma(std::int32_t x, std::int32_t row) const { return y[std::size_t(row) * std::size_t(w + 7) + std::size_t(x)]; }
  int blue_difference(std::int32_t x, std::int32_t row) const { return cb[std::size_t(row) * std::size_t(cw + 5) + std::size_t(x)]; }
  int red_difference(std::int32_t x, std::int32_t row) const { return cr[std::size_t(row) * std::size_t(cw + 5) + std::size_t(x)]; }
};

// BT.601 in studio range from the textbook weights.
struct Ycc {
  double y, cb, cr;
};
// White gives 16 + 219 = 235 with both chroma at 128; pure blue gives 16 + 219 * 0.114 = 41 for
// luma and 240 for cb.
Ycc bt601(double r, double g, double b) {
  return {16 + 219 * (0.299 * r + 0.587 * g + 0.114 * b) / 255,
          128 + 224 * (-0.168736 * r - 0.331264 * g + 0.5 * b) / 255,
          128 + 224 * (0.5 * r - 0.418688 * g - 0.081312 * b) / 255};
}

// Every luma sample from its pixel and every chroma sample from the mean of
// its block (edge pixels standing in past an odd side), within one step.
void expect_conversion_of(const Image& src, const Planes& out) {
  for (std::int32_t y = 0; y < src.height(); ++y)
    for (std::int32_t x = 0; x < src.width(); ++x) {
      const Bgra p = src.pixel(x, y);
      ASSERT_LE(std::abs(out.luma(x, y) - bt601(p.r, p.g, p.b).y), 1.0) << x << "," << y << " " << describe(p);
    }
  for (std::int32_t j = 0; j < out.ch; ++j)
    for (std::int32_t i = 0; i < out.cw; ++i) {
      double r = 0, g = 0, b = 0;
      // The clamp counts an edge pixel twice instead of reading past the image. At width 7, block
      // 3 takes columns 6 and min(7, 6) = 6, so the four quarter weights still add up to one.
      for (const std::int32_t y : {2 * j, std::min(2 * j + 1, src.height() - 1)})
        for (const std::int32_t x : {2 * i, std::min(2 * i + 1, src.width() - 1)}) {
          const Bgra p = src.pixel(x, y);
          r += p.r / 4.0, g += p.g / 4.0, b += p.b / 4.0;
        }
      const Ycc want = bt601(r, g, b);
      ASSERT_LE(std::abs(out.blue_difference(i, j) - want.cb), 1.0) << i << "," << j;
      ASSERT_LE(std::abs(out.red_difference(i, j) - want.cr), 1.0) << i << "," << j;
    }
}

TEST(Yuv420, EncodesStudioRangeBt601WithBlockMeanChroma) {
  struct Case {
    const char* name;
    Image src;
  };
  // One-pixel cells put both colours in every 2x2 block, so taking one pixel instead of the mean
  // would show.
  Case cases[] = {
      {"gradient", gradient_frame(64, 48)},
      {"checker with one-pixel cells", checker_frame(32, 16, 1)},
      {"odd width and height", gradient_frame(7, 5)},
      {"one pixel", solid_frame(1, 1, {40, 200, 90, 255})},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Planes out(c.src.width(), c.src.height());
    to_yuv420(c.src, out.view());
    expect_conversion_of(c.src, out);
  }
}

TEST(Yuv420, ReachesTheEndsOfTheRangeAndEncodesTransparencyAsBlack) {
  struct Case {
    const char* name;
    Bgra pixel;
    int y, cb, cr;
  };
  // Pixels are listed blue, green, red, alpha, so {255, 0, 0, 255} is blue.
  const Case cases[] = {
      {"white", {255, 255, 255, 255}, 235, 128, 128},
      {"black", {0, 0, 0, 255}, 16, 128, 128},
      {"transparent", {0, 0, 0, 0}, 16, 128, 128},
      {"blue", {255, 0, 0, 255}, 41, 240, 110},
      {"red", {0, 0, 255, 255}, 81, 90, 240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Planes out(4, 2);
    to_yuv420(solid_frame(4, 2, c.pixel), out.view());
    // The last luma and chroma samples of a 4x2 picture, which a loop ending early would leave at
    // zero.
    EXPECT_NEAR(out.luma(3, 1), c.y, 1);
    EXPECT_NEAR(out.blue_difference(1, 0), c.cb, 1);
    EXPECT_NEAR(out.red_difference(1, 0), c.cr, 1);
  }
}

TEST(Yuv420, BandsGiveTheSamePlanesAsOneThread) {
  // Both sides are odd, so the clamped last column and row are covered too.
  const Image src = gradient_frame(203, 131);
  Planes alone(203, 131), banded(203, 131);
  to_yuv420(src, alone.view());
  BandPool pool(3);
  to_yuv420(src, banded.view(), &pool);
  // The whole buffers are compared, padding included. It starts as zero in both, so a stray write
  // by one run would show.
  EXPECT_EQ(alone.y, banded.y);
  EXPECT_EQ(alone.cb, banded.cb);
  EXPECT_EQ(alone.cr, banded.cr);
}

}  // namespace
}  // namespace velmora::native::image
