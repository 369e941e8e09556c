// The three badge styles as bitmaps against reviewed pictures. The PNGs hold
// the premultiplied samples as RGBA. After an intended change of drawing, rerun
// with VELMORA_UPDATE_GOLDENS=1, look at the new files and commit them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "linux/image_codec.h"
#include "recording/shortcut_badge_renderer.h"

namespace velmora::native::recording {
namespace {

using video_edit_models::InteractionShortcutStyleDTO;

struct Golden {
  const char* name;
  InteractionShortcutStyleDTO style;
};

screenshot::RasterImage raster_of(const image::Image& bitmap) {
  screenshot::RasterImage out{static_cast<std::uint32_t>(bitmap.width()), static_cast<std::uint32_t>(bitmap.height()),
                              4, 1, {}, {}};
  for (int y = 0; y < bitmap.height(); ++y)
    for (int x = 0; x < bitmap.width(); ++x) {
      const auto p = bitmap.pixel(x, y);
      out.pixels.insert(out.pixels.end(), {p.r, p.g, p.b, p.a});
    }
  return out;
}

class ShortcutBadgeGolden : public ::testing::TestWithParam<Golden> {};

TEST_P(ShortcutBadgeGolden, MatchesItsPictureWithinTwoPerChannel) {
  const auto& golden = GetParam();
  const auto badge = ShortcutBadgeRenderer::image({"Command", "Shift", "4"}, golden.style, 640, 360, 2);
  ASSERT_TRUE(badge.has_value());
  const auto drawn = raster_of(badge->bitmap);
  const std::string path =
      std::string(VELMORA_SOURCE_DIR) + "/native/tests/fixtures/drawing/shortcut-badge-" + golden.name + ".png";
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
  // Outside the rounded plate nothing is drawn.
  EXPECT_EQ(badge->bitmap.pixel(0, 0).a, 0);
}

INSTANTIATE_TEST_SUITE_P(Styles, ShortcutBadgeGolden,
                         ::testing::Values(Golden{"dark", InteractionShortcutStyleDTO::dark},
                                           Golden{"light", InteractionShortcutStyleDTO::light},
                                           Golden{"minimal", InteractionShortcutStyleDTO::minimal}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::native::recording
