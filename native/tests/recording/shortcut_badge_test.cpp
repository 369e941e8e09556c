/*
 * Checks how a shortcut badge is worded, placed, coloured and drawn, and how interaction events
 * are read from JSON. The label and layout tests need no bitmap, so geometry can be held to 1e-9
 * against plain formulas. The image test then covers when drawing is refused and ties the bitmap's
 * size back to the layout. The tests share no state and can run in any order.
 */
#include "recording/shortcut_badge_renderer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "recording/interaction_event.h"

namespace velmora::native::recording {
namespace {

using video_edit_models::InteractionShortcutStyleDTO;

// Command turns into Super and Option into Alt, while the other keys keep their names. The order
// given is kept, and no keys give an empty label.
TEST(ShortcutBadge, LabelsKeysWithLinuxNames) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"Command", "Shift", "4"}, "Super  +  Shift  +  4"},
      {{"Option", "Control", "K"}, "Alt  +  Control  +  K"},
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
  // More keys widen the plate but leave its height alone.
  EXPECT_EQ(short_badge.rect.height, long_badge.rect.height);
  const auto light = ShortcutBadgeRenderer::layout({"A"}, InteractionShortcutStyleDTO::light, 1920, 1080);
  EXPECT_NE(light.background, short_badge.background);
  EXPECT_NE(light.text_color, short_badge.text_color);
}

// The font is 0.026 of the shorter side: 1080 gives 28.08 in either orientation. For 400 x 300
// that would be 7.8, and the expected 14 shows the lower bound taking over.
TEST(ShortcutBadge, SizesItselfByTheShorterSide) {
  struct Case {
    double width, height;
    double font;
  };
  for (const Case c : {Case{1920, 1080, 28.08}, Case{1080, 1920, 28.08}, Case{400, 300, 14}}) {
    SCOPED_TRACE(c.width);
    const auto b = ShortcutBadgeRenderer::layout({"Command", "Shift", "4"}, InteractionShortcutStyleDTO::dark, c.width,
                                                 c.height);
    EXPECT_NEAR(b.font_px, c.font, 1e-9);
    EXPECT_NEAR(b.rect.width - b.bounds.width, 2 * 0.9 * c.font, 1e-9);
    EXPECT_NEAR(b.rect.height - b.bounds.height, 2 * 0.55 * c.font, 1e-9);
    // The gap below follows the height, not the shorter side, so the 1080 x 1920 frame has 105.6
    // under the badge where the 1920 x 1080 one has 59.4.
    EXPECT_NEAR(c.height - (b.rect.y + b.rect.height), 0.055 * c.height, 1e-9);
    EXPECT_NEAR(b.rect.x + b.rect.width / 2, c.width / 2, 1e-9);
    EXPECT_NEAR(b.corner_radius, 0.28 * b.rect.height, 1e-9);
  }
  // 1920 x 1080: 25.272 and 15.444 of margin, the bottom edge 59.4 above the frame's.
  const auto wide = ShortcutBadgeRenderer::layout({"Command", "Shift", "4"}, InteractionShortcutStyleDTO::dark, 1920, 1080);
  EXPECT_NEAR((wide.rect.width - wide.bounds.width) / 2, 25.272, 1e-9);
  EXPECT_NEAR((wide.rect.height - wide.bounds.height) / 2, 15.444, 1e-9);
  EXPECT_NEAR(1080 - (wide.rect.y + wide.rect.height), 59.4, 1e-9);
  const auto narrow =
      ShortcutBadgeRenderer::layout({"Control", "Option", "Shift", "Command", "Forward Delete"},
                                    InteractionShortcutStyleDTO::dark, 200, 600);
  // A badge too wide for its frame is not shrunk or pushed inside. It stays centred on 100 and
  // runs over both edges, hence the negative x.
  EXPECT_LT(narrow.rect.x, 0);
  EXPECT_NEAR(narrow.rect.x + narrow.rect.width / 2, 100, 1e-9);
}

// The colours are compared exactly, without a tolerance, so a change to a style's constants has to
// be made here as well.
TEST(ShortcutBadge, ColoursItsThreeStyles) {
  struct Case {
    InteractionShortcutStyleDTO style;
    image::Rgba text, plate;
  };
  const Case cases[] = {
      {InteractionShortcutStyleDTO::dark, {1, 1, 1, 1}, {0.04, 0.04, 0.04, 0.88}},
      {InteractionShortcutStyleDTO::light, {0.05, 0.05, 0.05, 1}, {1, 1, 1, 0.9}},
      {InteractionShortcutStyleDTO::minimal, {1, 1, 1, 1}, {0, 0, 0, 0.45}},
  };
  for (const auto& c : cases) {
    const auto b = ShortcutBadgeRenderer::layout({"F1"}, c.style, 640, 360);
    EXPECT_EQ(b.text_color, c.text);
    EXPECT_EQ(b.background, c.plate);
  }
}

// Each case breaks one limit and keeps the rest in range, so a refusal points at that limit. In
// the last one the frame of 32768 is still allowed, and it is the badge, with a font of about 852,
// that grows too wide.
TEST(ShortcutBadge, GivesNoBitmapOutsideItsLimits) {
  const std::vector<std::string> keys{"Command", "Shift", "4"};
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    double width, height, scale;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"scale 0", keys, 1920, 1080, 0},
      {"scale 5", keys, 1920, 1080, 5},
      {"scale NaN", keys, 1920, 1080, nan},
      {"no width", keys, 0, 1080, 1},
      {"height above 32768", keys, 1920, 32769, 1},
      {"typing", {"Shift", "A"}, 1920, 1080, 1},
      {"wider than 8192 pixels", {"Control", "Option", "Shift", "Command", "Forward Delete"}, 32768, 32768, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ShortcutBadgeRenderer::image(c.keys, InteractionShortcutStyleDTO::dark, c.width, c.height, c.scale));
  }
  // Scale 4 is still accepted. The bitmap's sides are rounded up, so a plate 100.3 wide would take
  // 402 pixels, while rect stays in the frame's own units, as layout gives it.
  const auto badge = ShortcutBadgeRenderer::image(keys, InteractionShortcutStyleDTO::dark, 1920, 1080, 4);
  ASSERT_TRUE(badge.has_value());
  EXPECT_EQ(badge->bitmap.width(), static_cast<int>(std::ceil(badge->rect.width * 4)));
  EXPECT_EQ(badge->bitmap.height(), static_cast<int>(std::ceil(badge->rect.height * 4)));
  EXPECT_EQ(badge->rect, ShortcutBadgeRenderer::layout(keys, InteractionShortcutStyleDTO::dark, 1920, 1080).rect);
}

TEST(InteractionEvent, ReadsEachKindAndRefusesUnknownWords) {
  // The parse result is dereferenced unchecked, so each text here must be valid JSON; a refusal
  // then comes from from_json.
  const auto read = [](const char* text) {
    return InteractionEventDTO::from_json(*core::json::parse_strict(text), "");
  };
  // The unknown "extra" member is ignored, not refused.
  EXPECT_EQ(*read(R"({"kind":"cursor","timestampMs":5,"x":0.5,"y":0.25,"coordinateSpace":"captureTopLeft",
                      "cursorRendering":"source","extra":1})"),
            (InteractionEventDTO{InteractionCursorEvent{5, 0.5, 0.25, InteractionCoordinateSpace::captureTopLeft,
                                                        InteractionCursorRendering::source}}));
  // An optional member left out reads as nullopt.
  EXPECT_EQ(*read(R"({"kind":"click","timestampMs":7,"x":1,"y":0,"button":"right"})"),
            (InteractionEventDTO{InteractionClickEvent{7, 1, 0, InteractionMouseButton::right, std::nullopt}}));
  EXPECT_EQ(*read(R"({"kind":"shortcut","timestampMs":9,"keys":["Command","C"]})"),
            (InteractionEventDTO{InteractionShortcutEvent{9, {"Command", "C"}}}));
  // One flaw each: an unknown kind, button or coordinate space, a timestamp that is not whole, and
  // a shortcut without keys.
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
