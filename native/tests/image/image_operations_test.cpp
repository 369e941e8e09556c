/*
 * Checks the drawing operations on small synthetic pictures whose results can be worked out by
 * hand: resampling, compositing, blur, mosaic, rounded masks and gradients. Where a shortcut
 * exists, as with opaque runs or the mask's rows, its result is compared with the plain
 * computation. Pixels are premultiplied and stored as blue, green, red, alpha, and pixel centres
 * lie at half coordinates, which explains most of the expected numbers. The last test covers the
 * pool that splits rows into bands, with several threads calling it at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "image/affine_resample.h"
#include "image/band_pool.h"
#include "image/compositing.h"
#include "image/gaussian_blur.h"
#include "image/linear_gradient.h"
#include "image/pixellate.h"
#include "image/rounded_mask.h"
#include "image/synthetic_frames.h"

namespace velmora::native::image {
namespace {

using testing::checker_frame;
using testing::describe;
using testing::gradient_frame;
using testing::same_pixels;
using testing::solid_frame;

TEST(Resample, WholePixelMapsCopyPixelsExactly) {
  // The sides differ, so a turn that mixes up width and height cannot pass.
  const Image src = gradient_frame(6, 4);
  struct Case {
    const char* name;
    Affine map;
    std::int32_t w, h;
    // Where destination pixel (x, y) comes from.
    std::pair<std::int32_t, std::int32_t> (*from)(std::int32_t x, std::int32_t y);
  };
  // The maps lead from source to destination, while `from` states the inverse. For the quarter
  // turn x' = 4 - y and y' = x: source pixel (0, 0) has its centre at (0.5, 0.5), lands at (3.5,
  // 0.5) and so fills destination pixel (3, 0). The offset is the source height 4, not 3, because
  // maps act on edges and not on pixel indices.
  const Case cases[] = {
      {"identity", {}, 6, 4, [](std::int32_t x, std::int32_t y) { return std::pair{x, y}; }},
      {"shift", Affine::translation(-2, -1), 4, 3, [](std::int32_t x, std::int32_t y) { return std::pair{x + 2, y + 1}; }},
      // A quarter turn clockwise, as a portrait recording's display matrix.
      {"quarter turn", {0, 1, -1, 0, 4, 0}, 4, 6, [](std::int32_t x, std::int32_t y) { return std::pair{y, 3 - x}; }},
      {"mirror", {-1, 0, 0, 1, 6, 0}, 6, 4, [](std::int32_t x, std::int32_t y) { return std::pair{5 - x, y}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image dst = Image::create(c.w, c.h).value();
    resample(src, dst, c.map, dst.bounds(), Edge::transparent);
    for (std::int32_t y = 0; y < c.h; ++y)
      for (std::int32_t x = 0; x < c.w; ++x) {
        const auto [sx, sy] = c.from(x, y);
        ASSERT_EQ(dst.pixel(x, y), src.pixel(sx, sy)) << x << "," << y;
      }
  }
}

TEST(Resample, BilinearHalfPixelAveragesAndEdgesFollowTheMode) {
  Image src = solid_frame(2, 1, {0, 0, 0, 255});
  src.row(0)[4 + 2] = 200;  // right pixel red 200
  Image dst = Image::create(3, 1).value();
  // Moved right by half a pixel: the middle of 3 pixels reads both halves.
  resample(src, dst, Affine::translation(0.5, 0), dst.bounds(), Edge::transparent);
  // The centre 1.5 maps back to 1.0, midway between the source centres 0.5 and 1.5, so red is (0 +
  // 200) / 2 = 100.
  EXPECT_EQ(dst.pixel(1, 0), (Bgra{0, 0, 100, 255})) << describe(dst.pixel(1, 0));
  // The left edge mixes with nothing beyond the picture, or with the picture's own edge.
  EXPECT_EQ(dst.pixel(0, 0).a, 128);
  // Clamping repeats the edge pixel for the half that lies outside, so both ends stay opaque.
  // Pixel 2 maps back to 2.0 and reads 200 on both sides.
  resample(src, dst, Affine::translation(0.5, 0), dst.bounds(), Edge::clamp);
  EXPECT_EQ(dst.pixel(0, 0), (Bgra{0, 0, 0, 255}));
  EXPECT_EQ(dst.pixel(2, 0), (Bgra{0, 0, 200, 255}));
}

TEST(Resample, AFlatMapLeavesTheClipTransparent) {
  const Image src = solid_frame(4, 4, {9, 9, 9, 255});
  Image dst = solid_frame(4, 4, {1, 2, 3, 255});
  // A zero scale has no inverse, so no source position can be found. The clip is cleared even in
  // clamp mode, and pixels outside it keep their old value.
  resample(src, dst, Affine::scale(0, 1), {1, 1, 2, 2}, Edge::clamp);
  EXPECT_EQ(dst.pixel(1, 1), Bgra{});
  EXPECT_EQ(dst.pixel(0, 0), (Bgra{1, 2, 3, 255}));
}

TEST(SourceOver, BlendsPremultipliedAndSkipsWhatLiesOutside) {
  Image dst = solid_frame(4, 4, {0, 0, 200, 255});
  Image src = solid_frame(2, 2, {100, 0, 0, 128});  // half-transparent blue
  // At (3, -1) only the source's lower left pixel falls inside the picture, at (3, 0); the other
  // three are cut off by the top or the right edge.
  source_over(dst, src, 3, -1);
  // Source colours are already multiplied by alpha, so blue is added whole: 100 + 0. Red keeps 200
  // * (255 - 128) / 255, which rounds to 100.
  EXPECT_EQ(dst.pixel(3, 0), (Bgra{100, 0, 100, 255})) << describe(dst.pixel(3, 0));
  EXPECT_EQ(dst.pixel(2, 0), (Bgra{0, 0, 200, 255}));
  EXPECT_EQ(dst.pixel(3, 1), (Bgra{0, 0, 200, 255}));
}

// Rows opaque in the middle with soft ends, one with a hole and one wholly
// transparent: the opaque runs are found and copying them changes nothing.
TEST(SourceOver, OpaqueRunsAreFoundAndCopiedAsTheBlendWouldDrawThem) {
  Image src = gradient_frame(12, 4);
  for (std::int32_t x = 0; x < 12; ++x) {
    // Columns 0, 1, 10 and 11 get alpha 0, 60, 0 and 60; columns 2 to 9 are opaque.
    const auto soft = std::uint8_t(x < 2 || x > 9 ? 60 * (x % 5) : 255);
    for (std::int32_t y = 0; y < 4; ++y) {
      std::uint8_t* p = src.row(y) + std::size_t(x) * 4;
      const std::uint8_t a = y == 3 ? 0 : (y == 2 && x == 6) ? 200 : soft;
      // Colours are scaled by the new alpha to keep the picture premultiplied, as the blend
      // expects.
      p[0] = std::uint8_t(p[0] * a / 255), p[1] = std::uint8_t(p[1] * a / 255), p[2] = std::uint8_t(p[2] * a / 255);
      p[3] = a;
    }
  }
  const auto runs = opaque_runs(src);
  ASSERT_EQ(runs.size(), 4u);
  // The end is exclusive: {2, 10} stands for columns 2 to 9.
  EXPECT_EQ(runs[0], (OpaqueRun{2, 10}));
  EXPECT_EQ(runs[1], (OpaqueRun{2, 10}));
  // Row 2 has opaque stretches on both sides of column 6, but a row holds a single run, so it
  // reports an empty one, with first not below end.
  EXPECT_GE(runs[2].first, runs[2].end) << "a hole leaves no run";
  EXPECT_GE(runs[3].first, runs[3].end);
  // The positions place the picture fully inside, over the left edge, over the top and over the
  // lower right corner, so runs have to be shifted and cut along with their rows.
  for (const auto& [x, y] : {std::pair{0, 0}, {-3, 1}, {5, -2}, {9, 3}}) {
    SCOPED_TRACE(::testing::Message() << "at " << x << "," << y);
    Image blended = checker_frame(16, 6, 3), copied = checker_frame(16, 6, 3);
    source_over(blended, src, x, y);
    source_over(copied, src, x, y, runs);
    EXPECT_TRUE(same_pixels(blended, copied));
  }
}

// The mean and variance of the blurred impulse along x.
std::pair<double, double> spread(const Image& img, std::int32_t row) {
  // Alpha serves as the weight of each column, and the variance is the mean of x² less the square
  // of the mean. The row needs some alpha, since both results are divided by its sum.
  double sum = 0, first = 0, second = 0;
  for (std::int32_t x = 0; x < img.width(); ++x) {
    const double v = img.pixel(x, row).a;
    sum += v, first += v * x, second += v * x * x;
  }
  const double mean = first / sum;
  return {mean, second / sum - mean * mean};
}

TEST(GaussianBlur, SpreadsAnImpulseBySigmaOnBothPaths) {
  for (const double sigma : {3.0, 8.0, 20.0, 30.0}) {
    SCOPED_TRACE(sigma);
    // The bar at column 150 has 150 columns on either side, five times the largest sigma, so the
    // tails are not cut off and cannot bias the variance.
    const std::int32_t n = 301;
    // A vertical bar keeps the vertical pass out of the measure.
    Image img = Image::create(n, 9).value();
    for (std::int32_t y = 0; y < 9; ++y) std::fill_n(img.row(y) + 150 * 4, 4, std::uint8_t(255));
    const Image blurred = gaussian_blur(img, img.bounds(), sigma).value();
    const auto [mean, variance] = spread(blurred, 4);
    EXPECT_NEAR(mean, 150, 0.5);
    EXPECT_NEAR(std::sqrt(variance), sigma, 0.1 * sigma);
  }
}

TEST(GaussianBlur, TheEdgeIsExtendedSoAFlatPictureStaysFlat) {
  const Image img = solid_frame(40, 30, {10, 120, 240, 255});
  for (const double sigma : {2.0, 25.0}) {
    SCOPED_TRACE(sigma);
    // The result has the size of the requested part, not of the picture, so (11, 29) is its last
    // pixel. At sigma 25 the blur reads far past the picture's edges, and counting that area as
    // transparent would fade the colour.
    const Image blurred = gaussian_blur(img, {0, 0, 12, 30}, sigma).value();
    ASSERT_EQ(blurred.width(), 12);
    for (const auto& [x, y] : {std::pair{0, 0}, {11, 29}, {5, 15}})
      EXPECT_EQ(blurred.pixel(x, y), (Bgra{10, 120, 240, 255})) << describe(blurred.pixel(x, y));
  }
}

TEST(Pixellate, CellsAreAlignedOnTheOriginAndAverageTheWholeCell) {
  Image img = gradient_frame(40, 40);
  const Image before = gradient_frame(40, 40);
  // Cells of 8 with a corner at (20, 20); the part cuts cells in half.
  pixellate(img, {16, 16, 8, 8}, 8, {20, 20});
  // Reads the untouched copy, because the mosaic is drawn in place. Adding 32 before dividing by
  // 64 rounds to the nearest value.
  const auto mean_red = [&](std::int32_t x0, std::int32_t y0) {
    int sum = 0;
    for (std::int32_t y = y0; y < y0 + 8; ++y)
      for (std::int32_t x = x0; x < x0 + 8; ++x) sum += before.pixel(x, y).r;
    return (sum + 32) / 64;
  };
  // The cell starts at 12, outside the part. Its red mean of 15.5 rounds to 16; averaging just the
  // columns 16 to 19 inside the part would give 18.
  EXPECT_EQ(img.pixel(16, 16).r, mean_red(12, 12));
  EXPECT_EQ(img.pixel(19, 19), img.pixel(16, 16));
  EXPECT_EQ(img.pixel(20, 20).r, mean_red(20, 20));
  EXPECT_NE(img.pixel(20, 20), img.pixel(19, 19));
  // This pixel belongs to the same cell but lies outside the part, so it must not change.
  EXPECT_EQ(img.pixel(15, 16), before.pixel(15, 16));
  EXPECT_EQ(img.pixel(24, 24), before.pixel(24, 24));
}

TEST(RoundedMask, CoverageFollowsTheOutline) {
  const RectF square{0, 0, 100, 100};
  struct Case {
    double radius;
    PointF p;
    double coverage;
  };
  // Coverage is about 0.5 on the outline and reaches 0 or 1 half a pixel away. Radius 500 is
  // limited to half the side, 50, so the point 50 + 50 * 0.7071 = 85.36 on the diagonal lies on
  // the circle.
  const Case cases[] = {
      {0, {50, 50}, 1},     {0, {0, 50}, 0.5},      {0, {-1, 50}, 0},       {20, {1, 1}, 0},
      {20, {20, 0.5}, 1},   {50, {50, 0.5}, 1},     {50, {10, 10}, 0},      {500, {85.36, 85.36}, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.radius << " at " << c.p.x << "," << c.p.y);
    EXPECT_NEAR(rounded_rect_coverage(square, c.radius, c.p), c.coverage, 0.02);
  }
}

TEST(RoundedMask, ClipsAPlacedImageInItsSurfacesCoordinates) {
  Image img = solid_frame(20, 20, {255, 255, 255, 255});
  // The image sits at (10, 10) of a surface on which the circle spans 10..30.
  mask_rounded(img, 10, 10, {10, 10, 20, 20}, 10);
  EXPECT_EQ(img.pixel(0, 0), Bgra{});
  EXPECT_EQ(img.pixel(10, 10), (Bgra{255, 255, 255, 255}));
  // Anti-aliased: the pixel that the outline halves is about half covered.
  EXPECT_NEAR(img.pixel(2, 3).a, 148, 3);
  EXPECT_GT(img.pixel(10, 0).a, 245);
  EXPECT_EQ(img.pixel(19, 19), Bgra{});
}

// The row shortcuts of the mask must agree with the outline's coverage at
// every pixel, also for radii under a pixel and outlines off the pixel grid.
TEST(RoundedMask, EveryPixelKeepsItsCoverageOfTheOutline) {
  struct Case {
    RectF rect;
    double radius;
    std::int32_t origin_x, origin_y;
  };
  const Case cases[] = {
      {{2, 3, 40, 30}, 0, 0, 0},          {{2.25, 3.5, 40.5, 30.25}, 0.3, 0, 0}, {{1.5, 0.5, 44, 33}, 3, 0, 0},
      {{-4.7, -2.2, 50, 40}, 10.5, 0, 0}, {{10, 10, 30, 30}, 15, 8, 9},          {{0, 0, 46, 36}, 6.2, -3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "radius " << c.radius << " at " << c.rect.x << "," << c.rect.y);
    Image img = solid_frame(46, 36, {255, 255, 255, 255});
    mask_rounded(img, c.origin_x, c.origin_y, c.rect, c.radius);
    for (std::int32_t y = 0; y < img.height(); ++y)
      for (std::int32_t x = 0; x < img.width(); ++x) {
        // The outline is sampled at the pixel's centre in surface coordinates: the image's origin,
        // plus the index, plus one half.
        const double k = rounded_rect_coverage(c.rect, c.radius, {c.origin_x + x + 0.5, c.origin_y + y + 0.5});
        ASSERT_EQ(img.pixel(x, y).a, std::lround(255 * k)) << x << "," << y;
      }
  }
}

TEST(LinearGradient, RunsBetweenTheEndPointsAndHoldsBeyond) {
  Image img = Image::create(100, 1).value();
  fill_linear_gradient(img, img.bounds(), {10, 0.5}, {90, 0.5}, {1, 0, 0, 1}, {0, 0, 1, 1});
  EXPECT_EQ(img.pixel(0, 0), (Bgra{0, 0, 255, 255}));
  EXPECT_EQ(img.pixel(99, 0), (Bgra{255, 0, 0, 255}));
  // The centre 50.5 lies (50.5 - 10) / 80 = 0.506 of the way along, which gives red about 126 and
  // blue about 129.
  const Bgra mid = img.pixel(50, 0);
  EXPECT_NEAR(mid.r, 126, 2);
  EXPECT_NEAR(mid.b, 129, 2);
}

TEST(BandPool, EveryRowRunsOnceWhileSeveralCallersShareThePool) {
  BandPool pool(3);
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  for (int c = 0; c < 4; ++c) {
    callers.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        std::vector<std::atomic<int>> seen(500);
        // The call has to return only after all its bands are done, since the counters are read
        // right after it and destroyed at the end of the round.
        pool.for_rows(500, [&](std::int32_t first, std::int32_t end) {
          for (std::int32_t y = first; y < end; ++y) ++seen[std::size_t(y)];
        });
        // A row that was skipped and a row that ran twice both count as wrong.
        for (auto& s : seen) wrong += s != 1;
      }
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace velmora::native::image
