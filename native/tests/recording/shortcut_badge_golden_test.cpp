// The three badge styles as bitmaps against reviewed pictures.
#include <gtest/gtest.h>

#include <string>

#include "recording/shortcut_badge_renderer.h"
#include "support/golden_image.h"

namespace velmora::native::recording {
namespace {

using video_edit_models::InteractionShortcutStyleDTO;

// The name ends both the picture's name and the test's, so it has to be unique and limited to
// characters GoogleTest accepts there: letters, digits and underscores.
struct Golden {
  const char* name;
  InteractionShortcutStyleDTO style;
};

class ShortcutBadgeGolden : public ::testing::TestWithParam<Golden> {};

TEST_P(ShortcutBadgeGolden, MatchesItsPictureWithinTwoPerChannel) {
  const auto& golden = GetParam();
  const auto badge = ShortcutBadgeRenderer::image({"Command", "Shift", "4"}, golden.style, 640, 360, 2);
  // Stops the test here when no bitmap came back, since the lines below dereference it.
  ASSERT_TRUE(badge.has_value());
  // The dark case is compared with "shortcut-badge-dark", so renaming a case means renaming its
  // picture.
  velmora::native::testing::expect_matches_golden(badge->bitmap, std::string("shortcut-badge-") + golden.name);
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
