/*
 * Checks the size limits of images, the reuse of their buffers through a pool, and the blur of a
 * single-channel plane. A buffer goes back to the pool when its image is destroyed, so the inner
 * scopes in the pool test decide when that happens. A reused buffer must look as transparent as a
 * new one.
 */
#include "image/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "image/blur.h"

namespace velmora::native::image {
namespace {

void paint(Image& image, std::uint8_t value) {
  for (std::int32_t y = 0; y < image.height(); ++y) std::memset(image.row(y), value, std::size_t(image.width()) * 4);
}

bool transparent(const Image& image) {
  for (std::int32_t y = 0; y < image.height(); ++y)
    for (std::int32_t x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != Bgra{}) return false;
  return true;
}

TEST(Image, RefusesSidesOutsideThePaintersRange) {
  const std::pair<std::int32_t, std::int32_t> bad[] = {{0, 10}, {10, -1}, {kMaxSide + 1, 2}};
  for (const auto& [w, h] : bad) EXPECT_EQ(Image::create(w, h).error(), ImageError::invalidSize);
  auto ok = Image::create(3, 2);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->stride(), 12);
  EXPECT_TRUE(transparent(*ok));
}

TEST(ImagePool, ReturnedBuffersComeBackTransparent) {
  auto pool = ImagePool::create();
  // Kept just to compare addresses after the image has gone; it is never read through.
  const std::uint8_t* first_bytes = nullptr;
  {
    auto image = pool->acquire(16, 8);
    ASSERT_TRUE(image);
    first_bytes = image->data();
    paint(*image, 0xFF);  // the whole image, undeclared: the pool clears it all
  }
  EXPECT_EQ(pool->idle_count(), 1u);
  {
    auto again = pool->acquire(16, 8);
    ASSERT_TRUE(again);
    // The same address proves that the buffer was reused, so its transparency comes from clearing
    // and not from a new allocation.
    EXPECT_EQ(again->data(), first_bytes);
    EXPECT_TRUE(transparent(*again));
    // Declared damage is what the pool clears; a moved image keeps its damage.
    std::memset(again->row(2) + 4 * 3, 0x7F, 4 * 2);
    // Covers exactly the two pixels written above: columns 3 and 4 of row 2.
    again->limit_damage({3, 2, 2, 1});
    // The moved image takes over the buffer and its damage, and hands both back at the end of this
    // scope.
    Image moved = std::move(*again);
  }
  auto third = pool->acquire(16, 8);
  ASSERT_TRUE(third);
  EXPECT_TRUE(transparent(*third));
  auto other_size = pool->acquire(8, 8);
  ASSERT_TRUE(other_size);
  EXPECT_NE(other_size->data(), first_bytes);
}

TEST(ImagePool, ImagesMayOutliveThePool) {
  auto pool = ImagePool::create();
  auto image = pool->acquire(4, 4);
  ASSERT_TRUE(image);
  pool.reset();
  paint(*image, 1);  // still valid; freed when it dies (ASan checks)
}

TEST(Blur, SpreadsCoverageSymmetricallyAndKeepsItsMass) {
  constexpr int kSide = 41;
  std::vector<std::uint8_t> plane(kSide * kSide, 0);
  for (int y = 18; y < 23; ++y)
    for (int x = 18; x < 23; ++x) plane[std::size_t(y * kSide + x)] = 255;
  const int before = std::accumulate(plane.begin(), plane.end(), 0);
  blur_plane(plane, kSide, kSide, kSide, 2.0);
  const int after = std::accumulate(plane.begin(), plane.end(), 0);
  // The square of 5 x 5 holds 25 * 255 = 6375, so rounding may shift the total by about 319.
  EXPECT_NEAR(after, before, before * 0.05);
  EXPECT_LT(plane[20 * kSide + 20], 255);
  EXPECT_GT(plane[20 * kSide + 26], 0);  // reaches beyond the square
  // Columns 14 and 26 lie equally far from the centre 20, as do the rows in the next check.
  EXPECT_EQ(plane[20 * kSide + 14], plane[20 * kSide + 26]);
  EXPECT_EQ(plane[14 * kSide + 20], plane[26 * kSide + 20]);
  EXPECT_EQ(plane[0], 0);
}

}  // namespace
}  // namespace velmora::native::image
