#include "recording/shortcut_badge_renderer.h"

#include <gtest/gtest.h>

#include "recording/interaction_event.h"

namespace velmora::native::recording {
namespace {

using video_edit_models::InteractionShortcutStyleDTO;

TEST(ShortcutBadge, LabelsKeysWithLinuxNames) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"Command", "Shift", "4"}, "Super + Shift + 4"},
      {{"Option", "Control", "K"}, "Alt + Control + K"},
      {{"Return"}, "Return"},
      {{}, ""},
  };
  for (const auto& [keys, expected] : cases) EXPECT_EQ(ShortcutBadgeRenderer::label(keys), expected);
}

TEST(ShortcutBadge, SitsCentredNearTheBottomAndGrowsWithItsText) {
  const auto short_badge = ShortcutBadgeRenderer::layout({"A"}, InteractionShortcutStyleDTO::dark, 1920, 1080);
  const auto long_badge =
      ShortcutBadgeRenderer::layout({"Control", "Shift", "A"}, InteractionShortcutStyleDTO::dark, 1920, 1080);
  for (const auto& b : {short_badge, long_badge}) {
    EXPECT_NEAR(b.rect.x + b.rect.width / 2, 960, 1e-9);
    EXPECT_GT(b.rect.y, 1080 * 0.8);
    EXPECT_LT(b.rect.y + b.rect.height, 1080);
    EXPECT_GT(b.rect.width, 0);
  }
  EXPECT_GT(long_badge.rect.width, short_badge.rect.width);
  EXPECT_EQ(short_badge.rect.height, long_badge.rect.height);
  const auto light = ShortcutBadgeRenderer::layout({"A"}, InteractionShortcutStyleDTO::light, 1920, 1080);
  EXPECT_NE(light.fill, short_badge.fill);
  EXPECT_NE(light.text_color, short_badge.text_color);
}

TEST(InteractionEvent, ReadsEachKindAndRefusesUnknownWords) {
  const auto read = [](const char* text) {
    return InteractionEventDTO::from_json(*core::json::parse_strict(text), "");
  };
  EXPECT_EQ(*read(R"({"kind":"cursor","timestampMs":5,"x":0.5,"y":0.25,"coordinateSpace":"captureTopLeft",
                      "cursorRendering":"source","extra":1})"),
            (InteractionEventDTO{InteractionCursorEvent{5, 0.5, 0.25, InteractionCoordinateSpace::captureTopLeft,
                                                        InteractionCursorRendering::source}}));
  EXPECT_EQ(*read(R"({"kind":"click","timestampMs":7,"x":1,"y":0,"button":"right"})"),
            (InteractionEventDTO{InteractionClickEvent{7, 1, 0, InteractionMouseButton::right, std::nullopt}}));
  EXPECT_EQ(*read(R"({"kind":"shortcut","timestampMs":9,"keys":["Command","C"]})"),
            (InteractionEventDTO{InteractionShortcutEvent{9, {"Command", "C"}}}));
  const char* refused[] = {
      R"({"kind":"scroll","timestampMs":1})",
      R"({"kind":"click","timestampMs":1,"x":0,"y":0,"button":"middle"})",
      R"({"kind":"cursor","timestampMs":1,"x":0,"y":0,"coordinateSpace":"bottomLeft"})",
      R"({"kind":"cursor","timestampMs":1.5,"x":0,"y":0})",
      R"({"kind":"shortcut","timestampMs":1})",
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(read(text).has_value());
  }
}

}  // namespace
}  // namespace velmora::native::recording
