/*
 * Checks how the output size follows from a source size, its orientation and a crop given in
 * fractions. The picture is oriented first, the crop is taken from the result, and both sides are
 * rounded down to even numbers; a side that ends at zero makes the crop invalid.
 */
#include "video_edit_exporter/crop_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora::native::video_edit_exporter {
namespace {

using video_edit_models::NormalizedVideoCropDTO;

// Maps x to 1080 - y and y to x, so 1920 x 1080 becomes 1080 x 1920.
constexpr media::AffineTransform kQuarterTurn{0, 1, -1, 0, 1080, 0};

TEST(CropPlan, EvenPixelSizeRoundsDownToEven) {
  const std::pair<double, std::int64_t> cases[] = {{1079.9, 1078}, {1080.0, 1080}, {1081.0, 1080}, {3.7, 2},
                                                   {1.9, 0},       {639.36, 638},  {std::nan(""), 0}};
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(even_pixel_size(in), out);
  }
}

TEST(CropPlan, SizeFollowsTheOrientedPictureAndTheCropFractions) {
  struct Case {
    const char* name;
    RenderSize source;
    media::AffineTransform transform;
    NormalizedVideoCropDTO crop;
    std::optional<RenderSize> size;  // none: invalidCrop
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 1366 x 0.5 is 683, which gives 682. After the quarter turn half the height is 1920 x 0.5 =
  // 960. 150 x 0.02 is 3 and leaves 2, but 90 x 0.02 is 1.8 and leaves 0.
  const Case cases[] = {
      {"full frame", {1920, 1080}, {}, {0, 0, 1, 1}, RenderSize{1920, 1080}},
      {"quarter", {1920, 1080}, {}, {0.25, 0.25, 0.5, 0.5}, RenderSize{960, 540}},
      {"odd half", {1366, 768}, {}, {0, 0, 0.5, 0.5}, RenderSize{682, 384}},
      {"portrait", {1920, 1080}, kQuarterTurn, {0, 0, 1, 0.5}, RenderSize{1080, 960}},
      {"2 pixels wide", {150, 100}, {}, {0, 0, 0.02, 1}, RenderSize{2, 100}},
      {"under 2 pixels", {90, 100}, {}, {0, 0, 0.02, 1}, std::nullopt},
      {"no width", {0, 1080}, {}, {0, 0, 1, 1}, std::nullopt},
      {"not a number", {nan, 1080}, {}, {0, 0, 1, 1}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plan = VideoEditCropPlan::make(c.source, c.transform, c.crop);
    if (c.size) {
      ASSERT_TRUE(plan.has_value());
      EXPECT_EQ(plan->render_size, *c.size);
    } else {
      EXPECT_EQ(plan.error(), VideoEditExportError::invalidCrop);
    }
  }
}

}  // namespace
}  // namespace velmora::native::video_edit_exporter
