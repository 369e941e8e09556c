/*
 * Checks the limits applied to picture sizes before memory is set aside: a bound on each side, a
 * bound on the pixel count, and a byte count that reports overflow instead of wrapping.
 */
#include "image/pixel_budget.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora::native::image {
namespace {

TEST(PixelBudget, BoundsEachSideAndTheirProduct) {
  struct Case {
    std::uint64_t width, height;
    bool allowed;
  };
  const Case cases[] = {
      {1, 1, true},
      {0, 10, false},
      {10, 0, false},
      {32'768, 1, true},
      {32'769, 1, false},
      {1, 32'769, false},
      {10'000, 10'000, true},       // exactly 100 M
      {10'000, 10'001, false},
      {32'768, 3'051, true},        // 99,975,168
      {32'768, 3'052, false},
      {60'000, 60'000, false},
      {1ull << 32, 1ull << 32, false},  // a product that wraps to 0 in 64 bits
  };
  // Values sit on both sides of each limit: 32,768 x 3,052 is 100,007,936 pixels, just too many
  // although both sides are allowed.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(within_pixel_budget(c.width, c.height), c.allowed);
  }
}

TEST(PixelBudget, ImageBytesRefuseProductsThatOverflow) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::size_t>::max();
  EXPECT_EQ(checked_image_bytes(10'000, 10'000, 8), std::optional<std::size_t>(800'000'000));
  EXPECT_EQ(checked_image_bytes(1ull << 32, 1ull << 32, 1), std::nullopt);
  // The first product, 2^62, still fits; only the factor 4 brings it to 2^64, so every
  // multiplication needs its own check.
  EXPECT_EQ(checked_image_bytes(1ull << 31, 1ull << 31, 4), std::nullopt);
  EXPECT_EQ(checked_image_bytes(kMax, 1, 1), std::optional<std::size_t>(kMax));
  EXPECT_EQ(checked_image_bytes(kMax, 1, 2), std::nullopt);
}

}  // namespace
}  // namespace velmora::native::image
