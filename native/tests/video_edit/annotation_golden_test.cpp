// One small layer of each annotation kind against a reviewed picture. The PNGs
// hold the layer's premultiplied samples as RGBA, so no rounding of our own
// comes between the two. After an intended change of drawing, rerun with
// VELMORA_UPDATE_GOLDENS=1, look at the new files and commit them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "linux/image_codec.h"
#include "video_edit/effect_fixtures.h"
#include "video_edit/video_effect_rasterizer.h"

namespace velmora::native::video_edit {
namespace {

using namespace testing;

struct Golden {
  const char* name;
  models::VideoEditEffectDTO effect;
};

std::string golden_path(const char* name) {
  return std::string(VELMORA_SOURCE_DIR) + "/native/tests/fixtures/drawing/" + name + ".png";
}

screenshot::RasterImage raster_of(const image::Image& layer) {
  screenshot::RasterImage out{static_cast<std::uint32_t>(layer.width()), static_cast<std::uint32_t>(layer.height()), 4,
                              1, {}, {}};
  for (int y = 0; y < layer.height(); ++y)
    for (int x = 0; x < layer.width(); ++x) {
      const auto p = layer.pixel(x, y);
      out.pixels.insert(out.pixels.end(), {p.r, p.g, p.b, p.a});
    }
  return out;
}

class AnnotationGolden : public ::testing::TestWithParam<Golden> {};

TEST_P(AnnotationGolden, MatchesItsPictureWithinTwoPerChannel) {
  const auto& golden = GetParam();
  auto layer = rasterize_effect(golden.effect, {96, 64});
  ASSERT_TRUE(layer.has_value());
  ASSERT_NE(*layer, nullptr);
  const auto drawn = raster_of(**layer);
  const std::string path = golden_path(golden.name);
  if (std::getenv("VELMORA_UPDATE_GOLDENS") != nullptr) {
    std::ofstream(path, std::ios::binary) << *linux_platform::encode_png(drawn, 9);
    GTEST_SKIP() << "wrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << path;
  std::stringstream bytes;
  bytes << in.rdbuf();
  const auto expected = linux_platform::decode_first_image(bytes.str());
  ASSERT_TRUE(expected.has_value());
  ASSERT_EQ(expected->width, drawn.width);
  ASSERT_EQ(expected->height, drawn.height);
  ASSERT_EQ(expected->channels, 4);
  int off = 0;
  for (std::size_t i = 0; i < drawn.pixels.size(); ++i)
    off += std::abs(int(drawn.pixels[i]) - int(expected->pixels[i])) > 2;
  EXPECT_EQ(off, 0) << off << " samples differ by more than 2";
}

INSTANTIATE_TEST_SUITE_P(
    Layers, AnnotationGolden,
    ::testing::Values(
        Golden{"text", text("t", {0.05, 0.2, 0.9, 0.6}, "Save as", "#FFFFFF", "#1C1C1ECC", 0.2)},
        Golden{"rectangle", shape("r", models::VideoEditEffectKind::rectangle, {0.2, 0.2, 0.6, 0.6}, "#FF3B30",
                                  "#FF3B3033", 0.05)},
        Golden{"ellipse", shape("e", models::VideoEditEffectKind::ellipse, {0.1, 0.1, 0.8, 0.8}, "#34C759",
                                "#00000000", 0.04)},
        Golden{"highlight", highlight("h", {0.1, 0.3, 0.8, 0.4}, "#FFD60A", 0.35)},
        Golden{"arrow", arrow("a", {0.1, 0.8}, {0.85, 0.2}, 0.04, "#0A84FF")},
        Golden{"number", number("n", {0.5, 0.5}, 12, "#AF52DE")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::native::video_edit
