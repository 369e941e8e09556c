/*
 * Tests the marks drawn over a recording for the pointer, clicks, shortcuts and a resting pointer.
 * The first tests check the index, which tells what is current at a given time, and the functions
 * that give a click mark's size and an outline's colour. The OverlayTest cases then hand an index,
 * an effect and a time to the rasterizer and probe single pixels of the premultiplied BGRA image.
 * Having nothing to draw is a normal result there, an empty optional, and is kept apart from an
 * error.
 */
#include "video_edit/interaction_overlay_rasterizer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "video_edit/effect_fixtures.h"

namespace velmora::native::video_edit {
namespace {

using testing::zoom;
using recording::InteractionClickEvent;
using recording::InteractionCoordinateSpace;
using recording::InteractionCursorEvent;
using recording::InteractionEventDTO;
using recording::InteractionMouseButton;
using recording::InteractionShortcutEvent;

constexpr auto kTop = InteractionCoordinateSpace::captureTopLeft;

// Passing nullopt for the space makes an event that doesn't say where its y is measured from; the
// index then counts y from the bottom.
InteractionEventDTO cursor(std::int64_t t, double x, double y,
                           std::optional<InteractionCoordinateSpace> space = kTop) {
  return {InteractionCursorEvent{t, x, y, space, std::nullopt}};
}
InteractionEventDTO click(std::int64_t t, double x, double y, InteractionMouseButton b = InteractionMouseButton::left) {
  return {InteractionClickEvent{t, x, y, b, kTop}};
}
InteractionEventDTO shortcut(std::int64_t t) { return {InteractionShortcutEvent{t, {"Control", "Shift", "4"}}}; }

TEST(InteractionEventIndex, MarksShowForTheirTimeAfterTheirEvent) {
  // All three events share one time, so the cases below differ only by the age of the marks.
  const std::vector events{cursor(1000, 0.5, 0.5), click(1000, 0.5, 0.5), shortcut(1000)};
  const InteractionEventIndex index(events);
  struct Case {
    std::int64_t t;
    bool cursor, click, shortcut;
  };
  // A click shows for ages 0 to 649 ms, a cursor for 0 to 750 and a shortcut for 0 to 1499. The
  // cursor's last millisecond is included and the other two limits are not: at 1650 the click's
  // age is 650 and it is gone, while at 1750 the cursor's age is 750 and it still shows.
  const Case cases[] = {
      {999, false, false, false}, {1000, true, true, true},  {1649, true, true, true},
      {1650, true, false, true},  {1750, true, false, true}, {1751, false, false, true},
      {2499, false, false, true}, {2500, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    const auto state = index.state(c.t, 1000);
    EXPECT_EQ(state.cursor != nullptr, c.cursor);
    EXPECT_EQ(state.click != nullptr, c.click);
    EXPECT_EQ(state.shortcut != nullptr, c.shortcut);
  }
}

TEST(InteractionEventIndex, ReadsPositionsFromTheTopAndTakesTheLaterOfEqualTimes) {
  // The first event has no space, so its y of 0.2 is turned into 1 − 0.2 = 0.8; the second is
  // already measured from the top and keeps its y.
  const std::vector events{cursor(100, 0.3, 0.2, std::nullopt), cursor(100, 0.4, 0.2)};
  const InteractionEventIndex index(events);
  EXPECT_EQ(index.cursors()[0].point, (InteractionPoint{0.3, 0.8}));
  // Compares addresses: the state points into the index's own list, so the index must outlive it.
  EXPECT_EQ(index.state(100, 500).cursor, &index.cursors()[1]);
}

TEST(InteractionEventIndex, DwellsWhenThePointerRestsForTheThreshold) {
  struct Case {
    const char* name;
    std::vector<InteractionEventDTO> events;
    std::int64_t t, threshold;
    bool dwelling, cursor;
  };
  // Rest is counted from the first event of the unbroken stay, not from the last one. With events
  // at 0 and 600 and a time of 1000, the rest is 1000 ms and meets the threshold; starting at 100
  // it is 900 and doesn't. A real move restarts the count at 600. Dwelling is independent of the
  // cursor being shown: at 2000 the event at 0 is too old to draw, yet the pointer still dwells.
  // Without a cursor event even a zero threshold gives no dwelling.
  const Case cases[] = {
      {"rested long enough", {cursor(0, 0.5, 0.5), cursor(600, 0.5, 0.5)}, 1000, 1000, true, true},
      {"not yet", {cursor(100, 0.5, 0.5), cursor(600, 0.5, 0.5)}, 1000, 1000, false, true},
      {"moved since", {cursor(0, 0.2, 0.5), cursor(600, 0.5, 0.5)}, 1000, 1000, false, true},
      {"a move of 0.006 is rest", {cursor(0, 0, 0.5), cursor(600, 0.006, 0.5)}, 1000, 1000, true, true},
      {"zero threshold", {cursor(990, 0.5, 0.5)}, 1000, 0, true, true},
      {"stale cursor", {cursor(0, 0.5, 0.5)}, 2000, 1000, true, false},
      {"no cursor", {}, 1000, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const InteractionEventIndex index(c.events);
    const auto state = index.state(c.t, c.threshold);
    EXPECT_EQ(state.dwelling, c.dwelling);
    EXPECT_EQ(state.cursor != nullptr, c.cursor);
  }
}

TEST(ClickMark, RadiusAndAlphaFollowTheClicksAge) {
  struct Case {
    models::InteractionClickStyleDTO style;
    std::int64_t age;
    double radius, alpha;
  };
  using S = models::InteractionClickStyleDTO;
  // The values run evenly over the 650 ms a click lasts, so 325 is the halfway point: a ring grows
  // from 10 to 32 and is 21 there, while its alpha falls from 0.85 to 0.425. A pulse shrinks, and
  // a dot keeps its radius and just fades.
  const Case cases[] = {
      {S::ring, 0, 10, 0.85},   {S::ring, 325, 21, 0.425}, {S::ring, 650, 32, 0},
      {S::pulse, 0, 17, 0.5},   {S::pulse, 325, 14.5, 0.25},
      {S::dot, 0, 5.5, 0.9},    {S::dot, 325, 5.5, 0.45},
  };
  for (const auto& c : cases) {
    // The style is printed as a number because a scoped enum has no stream output of its own.
    SCOPED_TRACE(::testing::Message() << int(c.style) << " at " << c.age);
    const auto mark = click_mark(c.style, c.age, 10);
    EXPECT_NEAR(mark.radius, c.radius, 1e-9);
    EXPECT_NEAR(mark.alpha, c.alpha, 1e-9);
  }
  EXPECT_EQ(click_mark(S::ring, 0, 5).line_width, 2);
}

TEST(CursorOutline, DarkOnBrightColoursAndUnreadableTexts) {
  const image::Rgba dark{9.0 / 255, 12.0 / 255, 18.0 / 255, 0.9};
  const image::Rgba white{1, 1, 1, 0.9};
  // The two greys enclose the switch from a white outline to a dark one: 7F is still dark enough
  // for white, 81 is not. A text that can't be read as a colour gets the dark outline, and eight
  // digits are accepted, so #000000FF counts as black.
  const std::pair<const char*, image::Rgba> cases[] = {
      {"#FFFFFF", dark}, {"#000000", white}, {"#GGGGGG", dark}, {"#", dark},
      {"#818181", dark}, {"#7F7F7F", white}, {"#000000FF", white},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(cursor_outline_color(text), expected);
  }
}

// Every mark is switched on except the dwell mark, which tests enable themselves along with its
// style.
models::InteractionVideoEffectDTO overlay_effect() {
  models::InteractionVideoEffectDTO e;
  e.id = "interaction";
  e.start_ms = 0;
  e.end_ms = 10000;
  e.visible = true;
  e.cursor_visible = true;
  e.cursor_color = "#FFFFFF";
  e.click_visible = true;
  e.click_style = models::InteractionClickStyleDTO::dot;
  e.click_color = "#FF0000";
  e.dwell_threshold_ms = 1000;
  e.shortcut_visible = true;
  return e;
}

class OverlayTest : public ::testing::Test {
 protected:
  // Draws one frame with a full crop and no zoom unless told otherwise. An empty return means
  // nothing was drawn; an error is empty too, but has already failed the test.
  std::optional<image::Image> draw(const InteractionEventIndex& index, const models::InteractionVideoEffectDTO& effect,
                                   std::int64_t t, RenderSize size = {200, 100},
                                   std::optional<VideoZoomTransform> zoom = std::nullopt,
                                   models::NormalizedVideoCropDTO crop = {0, 0, 1, 1}) {
    auto result = rasterizer.image(index, effect, t, crop, nullptr, size, zoom);
    // EXPECT and not ASSERT, since ASSERT returns without a value and can't be used in a function
    // that returns one.
    EXPECT_TRUE(result.has_value());
    return result ? std::move(*result) : std::nullopt;
  }
  // Made anew for each test, but shared by all draws within one, so later draws can reuse pooled
  // images.
  InteractionOverlayRasterizer rasterizer{image::ImagePool::create()};
};

TEST_F(OverlayTest, NothingToDrawGivesNoImage) {
  const std::vector events{click(100, 0.5, 0.5)};
  const InteractionEventIndex index(events);
  auto hidden = overlay_effect();
  hidden.visible = false;
  auto ended = overlay_effect();
  // The end is exclusive: at 200 the effect is over, at 199 it still draws the click, then 99 ms
  // old.
  ended.end_ms = 200;
  EXPECT_EQ(draw(index, hidden, 200), std::nullopt);
  EXPECT_EQ(draw(index, ended, 200), std::nullopt);
  EXPECT_EQ(draw(index, overlay_effect(), 50), std::nullopt);   // before any event
  EXPECT_EQ(draw(index, overlay_effect(), 800), std::nullopt);  // the click is over
  EXPECT_TRUE(draw(index, ended, 199).has_value());
}

TEST_F(OverlayTest, AClickDotSitsOnTheZoomedContent) {
  // The second click comes long after the first has faded, so each is drawn alone.
  const std::vector events{click(100, 0.5, 0.5), click(5000, 0.02, 0.5)};
  const InteractionEventIndex index(events);
  // Maps u to 2u − 0.5, which leaves the middle in place: 0.5 goes to 0.5, that is pixel (100,
  // 50).
  const VideoZoomTransform zoom{2, -0.5, -0.5};
  auto image = draw(index, overlay_effect(), 100, {200, 100}, zoom);
  ASSERT_TRUE(image);
  // Colour is multiplied by alpha, so red and alpha are both 0.9 × 255, rounded to 230.
  EXPECT_EQ(image->pixel(100, 50), (image::Bgra{0, 0, 230, 230}));  // red at 0.9
  EXPECT_EQ(image->pixel(20, 50), image::Bgra{});
  // Damage covers the dot, not the frame.
  const auto damage = image->damage();
  EXPECT_LT(damage.width, 40);
  EXPECT_LE(damage.x, 100 - 5);
  EXPECT_GE(damage.x + damage.width, 100 + 5);
  // At u = 0.02 the zoom maps it to v = −0.46: out of view.
  EXPECT_EQ(draw(index, overlay_effect(), 5000, {200, 100}, zoom), std::nullopt);
  // Just outside the crop, a point is not placed even if the zoom could show it.
  EXPECT_EQ(draw(index, overlay_effect(), 100, {200, 100}, VideoZoomTransform{1, 0, 0}, {0, 0, 0.49, 1}),
            std::nullopt);
}

TEST_F(OverlayTest, TheArrowIsDrawnBelowRightOfThePointerUnlessTheVideoShowsIt) {
  const std::vector events{cursor(100, 0.25, 0.25)};
  const InteractionEventIndex index(events);
  auto image = draw(index, overlay_effect(), 100, {400, 400});
  ASSERT_TRUE(image);
  // k = 0.032 × 400 / 34; the polygon spans about 33k × 40k below and right.
  const double k = 0.032 * 400 / 34;
  // The pointer is at 0.25 × 400 = 100 both ways and k is about 0.376, so this probes (105, 109),
  // inside the arrow.
  EXPECT_GT(image->pixel(100 + int(14 * k), 100 + int(24 * k)).a, 200);
  EXPECT_EQ(image->pixel(90, 90), image::Bgra{});
  EXPECT_EQ(image->pixel(300, 300), image::Bgra{});

  // This event says that the recorded video already shows the pointer, so no arrow is added and
  // nothing remains to draw.
  const std::vector source{InteractionEventDTO{
      InteractionCursorEvent{100, 0.25, 0.25, kTop, recording::InteractionCursorRendering::source}}};
  EXPECT_EQ(draw(InteractionEventIndex(source), overlay_effect(), 100, {400, 400}), std::nullopt);
}

TEST_F(OverlayTest, ASpotlightDarkensTheFrameAroundAHole) {
  // The second event keeps the position, so at 1500 the rest has lasted 1500 ms, beyond the
  // effect's threshold of 1000.
  const std::vector events{cursor(0, 0.5, 0.5), cursor(1500, 0.5, 0.5)};
  const InteractionEventIndex index(events);
  auto effect = overlay_effect();
  // Without this the arrow could cover the middle, where the hole is probed.
  effect.cursor_visible = false;
  effect.dwell_visible = true;
  effect.dwell_style = models::InteractionDwellStyleDTO::spotlight;
  auto image = draw(index, effect, 1500, {400, 200});
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixel(200, 100), image::Bgra{});
  EXPECT_NEAR(image->pixel(5, 5).a, 0.32 * 255, 1);
  // The darkening reaches every edge, so the whole frame counts as changed.
  EXPECT_EQ(image->damage(), image->bounds());
}

TEST_F(OverlayTest, AHaloRingsTheRestingPointerInTheClickColour) {
  const std::vector events{cursor(0, 0.5, 0.5), cursor(1500, 0.5, 0.5)};
  const InteractionEventIndex index(events);
  auto effect = overlay_effect();
  effect.cursor_visible = false;
  effect.dwell_visible = true;
  effect.dwell_style = models::InteractionDwellStyleDTO::halo;
  auto image = draw(index, effect, 1500, {400, 200});
  ASSERT_TRUE(image);
  // r = max(0.05 × 200, 28) about (200, 100), line 3.36 px, red at 0.55.
  EXPECT_NEAR(image->pixel(228, 100).r, 0.55 * 255, 3);
  // No green shows that the ring takes the red click colour and not the white cursor colour.
  EXPECT_EQ(image->pixel(228, 100).g, 0);
  EXPECT_EQ(image->pixel(200, 100), image::Bgra{});
  EXPECT_EQ(image->pixel(240, 100), image::Bgra{});
  // Not resting long enough: nothing to draw.
  EXPECT_EQ(draw(index, effect, 900, {400, 200}), std::nullopt);
}

TEST_F(OverlayTest, ARightClickAddsAWhiteDot) {
  const std::vector events{click(0, 0.5, 0.5, InteractionMouseButton::right)};
  auto effect = overlay_effect();
  effect.click_style = models::InteractionClickStyleDTO::ring;
  auto image = draw(InteractionEventIndex(events), effect, 0, {400, 200});
  ASSERT_TRUE(image);
  const auto centre = image->pixel(200, 100);
  // Green is probed because the red ring has none, so it can only come from the white dot.
  EXPECT_NEAR(centre.g, 0.8 * 255, 3);  // white at 0.8, inside the ring
  EXPECT_NEAR(centre.a, 0.8 * 255, 3);
}

TEST_F(OverlayTest, ATinyRenderSizeStillGivesTwoByTwo) {
  const std::vector events{shortcut(0)};
  auto image = draw(InteractionEventIndex(events), overlay_effect(), 0, {1, 1});
  // The image is made at least 2 × 2, even for a 1 × 1 render size.
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 2);
  EXPECT_EQ(image->height(), 2);
}

TEST_F(OverlayTest, AnUnusableRenderSizeFailsTheFrame) {
  const std::vector events{shortcut(0)};
  const InteractionEventIndex index(events);
  // Calls the rasterizer directly, because draw() would count the expected error as a test
  // failure.
  EXPECT_EQ(rasterizer.image(index, overlay_effect(), 0, {0, 0, 1, 1}, nullptr, {std::nan(""), 100}, std::nullopt),
            std::unexpected(protocol::VideoEditExportError::exportFailed));
}

TEST_F(OverlayTest, ReusedFramesCarryNoMarksOfEarlierOnes) {
  const std::vector events{click(0, 0.2, 0.5), click(1000, 0.8, 0.5)};
  const InteractionEventIndex index(events);
  { auto first = draw(index, overlay_effect(), 0); }
  // The first image has been destroyed by now, so its memory can come back from the pool. The
  // first click is 1000 ms old and no longer drawn, so any mark at its place, 0.2 × 200 = 40,
  // would be a leftover.
  auto second = draw(index, overlay_effect(), 1000);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->pixel(40, 50), image::Bgra{});
  EXPECT_GT(second->pixel(160, 50).a, 200);
}

}  // namespace
}  // namespace velmora::native::video_edit
