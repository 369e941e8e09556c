#include "shell/app_icon/app_icon.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora::shell::app_icon {
namespace {

// Every size the hicolor theme is given and every window icon size is compiled
// in, each a PNG of exactly that size.
TEST(AppIcon, EverySizeIsEmbeddedAndDecodesToItsSize) {
  std::vector<int> sizes;
  for (const IconPng& png : embedded_pngs()) sizes.push_back(png.size);
  EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 36, 48, 64, 128, 256, 512}));
  for (int size : sizes) {
    SCOPED_TRACE(size);
    auto pixels = rgba(size);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(size) * size * 4);
    // Rounded corners: the corner pixel is clear, the middle one opaque.
    EXPECT_EQ(pixels[3], 0);
    EXPECT_EQ(pixels[((size / 2) * size + size / 2) * 4 + 3], 255);
  }
  for (int size : kWindowIconSizes) EXPECT_NE(std::find(sizes.begin(), sizes.end(), size), sizes.end()) << size;
  EXPECT_TRUE(rgba(40).empty());
}

}  // namespace
}  // namespace velmora::shell::app_icon
