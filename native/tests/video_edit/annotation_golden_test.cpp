// One small layer of each annotation kind against a reviewed picture.
#include <gtest/gtest.h>

#include "support/golden_image.h"
#include "video_edit/effect_fixtures.h"
#include "video_edit/video_effect_rasterizer.h"

namespace velmora::native::video_edit {
namespace {

using testing::arrow;
using testing::highlight;
using testing::number;
using testing::shape;
using testing::text;

// The name does double duty: it selects the reference picture and becomes the suffix of the test's
// name.
struct Golden {
  const char* name;
  models::VideoEditEffectDTO effect;
};

class AnnotationGolden : public ::testing::TestWithParam<Golden> {};

TEST_P(AnnotationGolden, MatchesItsPictureWithinTwoPerChannel) {
  const auto& golden = GetParam();
  // Each kind is drawn on the same 96 × 64 surface, so a reference picture is tied to that size as
  // well as to the effect values listed below.
  auto layer = rasterize_effect(golden.effect, {96, 64});
  // Two checks are needed because the result wraps a pointer: it can hold an error or a null
  // layer, and the comparison dereferences both levels.
  ASSERT_TRUE(layer.has_value());
  ASSERT_NE(*layer, nullptr);
  velmora::native::testing::expect_matches_golden(**layer, golden.name);
}

// The last argument names the cases, giving for instance
// Layers/AnnotationGolden.MatchesItsPictureWithinTwoPerChannel/text. GoogleTest needs these names
// to be unique and free of spaces and dashes.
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
