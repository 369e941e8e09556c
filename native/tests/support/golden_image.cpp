/*
 * Flattens a drawn image into RGBA samples and either stores them as a PNG or compares them with
 * the stored one. The environment picks the path, and the storing path ends in a skip, so a
 * regenerating run does not count as a pass.
 */
#include "support/golden_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/image_codec.h"

namespace velmora::native::testing {
namespace {

image::RasterImage raster_of(const image::Image& drawn) {
  image::RasterImage out{static_cast<std::uint32_t>(drawn.width()), static_cast<std::uint32_t>(drawn.height()), 4,
                              1, {}, {}};
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) {
      const auto p = drawn.pixel(x, y);
      out.pixels.insert(out.pixels.end(), {p.r, p.g, p.b, p.a});
    }
  return out;
}

}  // namespace

void expect_matches_golden(const image::Image& drawn_image, const std::string& name) {
  const auto drawn = raster_of(drawn_image);
  const std::string path = std::string(VELMORA_SOURCE_DIR) + "/native/tests/fixtures/drawing/" + name + ".png";
  if (std::getenv("VELMORA_UPDATE_GOLDENS") != nullptr) {
    std::ofstream(path, std::ios::binary) << *platform::encode_png(drawn, 9);
    GTEST_SKIP() << "wrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << path;
  std::stringstream bytes;
  bytes << in.rdbuf();
  const auto expected = platform::decode_first_image(bytes.str());
  ASSERT_TRUE(expected.has_value());
  // These checks are fatal because the loop below reads both pixel buffers with one index; a
  // smaller picture must stop here.
  ASSERT_EQ(expected->width, drawn.width);
  ASSERT_EQ(expected->height, drawn.height);
  ASSERT_EQ(expected->channels, 4);
  int off = 0;
  // A difference of 2 passes and 3 counts: 200 against 203 adds one. Counting gives one message
  // for a whole bad picture.
  for (std::size_t i = 0; i < drawn.pixels.size(); ++i)
    off += std::abs(int(drawn.pixels[i]) - int(expected->pixels[i])) > 2;
  EXPECT_EQ(off, 0) << off << " samples differ by more than 2";
}

}  // namespace velmora::native::testing
