/*
 * Pins down the rules that turn recorded clicks into zoom overlays. Each test builds a project
 * from clips, passes events to generate and compares the zooms found in the returned project.
 * Events are timed in the source recording and zooms on the edited timeline, so clip order and
 * speed enter the expected numbers. The id prefix decides ownership: zooms that carry it may be
 * replaced by a later run, while other overlays stay as they are.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/uuid.h"
#include "editor/auto_focus/auto_focus.h"
#include "editor_test_support.h"

namespace velmora::editor::auto_focus {
namespace {

namespace ix = interactions;
using types::VideoEditClip;
using types::VideoEditEffect;
using Zoom = types::effects::Zoom;

struct Span {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  double x = 0;
  double y = 0;
  bool operator==(const Span&) const = default;
};

// GoogleTest prints values through this operator, so a failed comparison shows times and centres
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Span& s) {
  return out << "[" << s.start << "," << s.end << "]@(" << s.x << "," << s.y << ")";
}

ix::VideoInteractionEvent click(std::uint64_t t, double x, double y,
                                ix::InteractionMouseButton button = ix::InteractionMouseButton::left) {
  return ix::ClickEvent{t, x, y, button, true};
}

// The id lacks the automatic prefix, which is what makes generate treat this zoom as placed by
// hand.
VideoEditEffect hand_zoom(std::uint64_t start, std::uint64_t end) {
  return VideoEditEffect{Zoom{false, "hand-zoom", start, end, {0.5, 0.5}, 2.0}};
}

types::VideoEditProject project_with(std::vector<VideoEditClip> clips) {
  auto p = testing::minimal_project();
  p.clips = std::move(clips);
  return p;
}

// The zooms automatic focus owns, as spans rounded to the microunit.
std::vector<Span> automatic_spans(const types::VideoEditProject& p) {
  std::vector<Span> out;
  for (const auto& effect : p.overlays) {
    const auto* zoom = std::get_if<Zoom>(&effect.payload);
    if (!zoom || !zoom->id.starts_with(kZoomIdPrefix)) continue;
    // Centres can pass through crop arithmetic, and Span compares doubles exactly, so noise in the
    // last digits is rounded away first.
    const auto round6 = [](double v) { return std::round(v * 1e6) / 1e6; };
    out.push_back({zoom->start_ms, zoom->end_ms, round6(zoom->center.x), round6(zoom->center.y)});
  }
  return out;
}

std::vector<ix::VideoInteractionEvent> every_second_at_one_place(int count) {
  std::vector<ix::VideoInteractionEvent> events;
  for (int i = 1; i <= count; ++i) events.push_back(click(static_cast<std::uint64_t>(i) * 1000, 0.5, 0.5));
  return events;
}

// A click opens a zoom of 3,000 ms, shortened where its clip ends: at 8000 in a clip of 10,000 ms
// it lasts 2,000 ms, while at 9500 the remaining 500 ms are too few and no zoom is made.
TEST(AutoFocus, ZoomsFollowTheClickRules) {
  const std::vector<VideoEditClip> one_clip{{"c1", 0, 10'000, 1.0, 1.0, {}}};
  // Long enough that the 6.5 s limit, and not the end of the clip, stops the extended zoom.
  const std::vector<VideoEditClip> long_clip{{"c1", 0, 60'000, 1.0, 1.0, {}}};
  struct Case {
    const char* name;
    // Clips play one after another. In the double-speed case the first fills 0 to 5000, and the
    // click at 12'000 is 2,000 ms into the second, which takes 1,000 ms to play, so its zoom
    // starts at 6000. Where clips overlap in the source, the click at 3000 is used by the first
    // alone; the one at 6000 lands at 5000 + (6000 - 2000) = 9000.
    std::vector<VideoEditClip> clips;
    std::vector<ix::VideoInteractionEvent> events;
    std::vector<VideoEditEffect> overlays;
    // Centres are relative to the crop. With a crop starting at 0.5 and 0.5 wide, a click at 0.75
    // becomes (0.75 - 0.5) / 0.5 = 0.5, and one at 0.25 is outside and ignored.
    types::NormalizedCrop crop;
    std::vector<Span> zooms;
  };
  // Nearby clicks extend a zoom to 3,000 ms after the latest: 1200 + 3000 = 4200. The limit is
  // 6,500 ms from the start, so clicks at each second give 1000 to 7500, and the next zoom runs
  // from 9000 to 10'000 + 3000. A click elsewhere at 3000 ends the earlier zoom 350 ms before it,
  // at 2650; at 2000 that would leave too little of the earlier zoom, so the new click is dropped.
  // A hand-placed zoom ending at 5000 blocks a click at 5300 but not one at 5400.
  const Case cases[] = {
      {"one click", one_clip, {click(1000, 0.25, 0.75)}, {}, {}, {{1000, 4000, 0.25, 0.75}}},
      {"too close to the clip end", one_clip, {click(9500, 0.5, 0.5)}, {}, {}, {}},
      {"zoom cut at the clip end", one_clip, {click(8000, 0.5, 0.5)}, {}, {}, {{8000, 10'000, 0.5, 0.5}}},
      {"burst elsewhere keeps only the last", one_clip, {click(1000, 0.2, 0.2), click(1200, 0.5, 0.2)}, {}, {},
       {{1200, 4200, 0.5, 0.2}}},
      {"close clicks extend one zoom", one_clip, {click(1000, 0.5, 0.5), click(1200, 0.55, 0.5)}, {}, {},
       {{1000, 4200, 0.5, 0.5}}},
      {"extension stops at 6.5 s, then a new zoom", long_clip, every_second_at_one_place(10), {}, {},
       {{1000, 7500, 0.5, 0.5}, {9000, 13'000, 0.5, 0.5}}},
      {"elsewhere too soon to cut the previous zoom", one_clip, {click(1000, 0.2, 0.2), click(2000, 0.5, 0.2)}, {}, {},
       {{1000, 4000, 0.2, 0.2}}},
      {"elsewhere later cuts the previous zoom", one_clip, {click(1000, 0.2, 0.2), click(3000, 0.5, 0.2)}, {}, {},
       {{1000, 2650, 0.2, 0.2}, {3000, 6000, 0.5, 0.2}}},
      {"hand-placed zoom is never touched", one_clip, {click(1000, 0.5, 0.5), click(5300, 0.5, 0.5)},
       {hand_zoom(0, 5000)}, {}, {}},
      {"just clear of the hand-placed zoom", one_clip, {click(1000, 0.5, 0.5), click(5400, 0.5, 0.5)},
       {hand_zoom(0, 5000)}, {}, {{5400, 8400, 0.5, 0.5}}},
      {"other button and outside the crop", one_clip,
       {click(1000, 0.5, 0.5, ix::InteractionMouseButton::other), click(2000, 0.25, 0.25), click(5000, 0.75, 0.75)},
       {}, {0.5, 0.5, 0.5, 0.5}, {{5000, 8000, 0.5, 0.5}}},
      {"second clip at double speed", {{"a", 0, 5000, 1.0, 1.0, {}}, {"b", 10'000, 20'000, 2.0, 1.0, {}}},
       {click(12'000, 0.5, 0.5)}, {}, {}, {{6000, 9000, 0.5, 0.5}}},
      {"events before a later clip's start are consumed", {{"a", 0, 5000, 1.0, 1.0, {}}, {"b", 2000, 8000, 1.0, 1.0, {}}},
       {click(3000, 0.5, 0.5), click(6000, 0.5, 0.5)}, {}, {}, {{3000, 5000, 0.5, 0.5}, {9000, 11'000, 0.5, 0.5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = project_with(c.clips);
    p.overlays = c.overlays;
    p.crop = c.crop;
    auto result = generate(p, c.events, false, 2.0);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(automatic_spans(*result), c.zooms);
    EXPECT_EQ(result->revision, c.zooms.empty() ? p.revision : p.revision + 1);
    // Hand-placed overlays come first and unchanged.
    ASSERT_GE(result->overlays.size(), c.overlays.size());
    // The size assertion must come first: this form of std::equal has no end for the second range
    // and would read past a shorter one.
    EXPECT_TRUE(std::equal(c.overlays.begin(), c.overlays.end(), result->overlays.begin()));
  }
}

TEST(AutoFocus, ZoomsCarryTheRequestAndAFreshId) {
  auto p = project_with({{"c1", 0, 10'000, 1.0, 1.0, {}}});
  // The cursor event is required here because the request asks for cursor following.
  const std::vector<ix::VideoInteractionEvent> events{ix::CursorEvent{0, 0.1, 0.1, true, false},
                                                      click(1000, 0.5, 0.5)};
  auto result = generate(p, events, true, 3.5);
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->overlays.size(), 1u);
  const auto& zoom = std::get<Zoom>(result->overlays[0].payload);
  EXPECT_EQ(zoom.scale, 3.5);
  EXPECT_EQ(zoom.follow_cursor, true);
  // What follows the prefix must parse as a UUID.
  EXPECT_TRUE(core::Uuid::parse(std::string_view(zoom.id).substr(kZoomIdPrefix.size())).has_value()) << zoom.id;
}

TEST(AutoFocus, RunningAgainReplacesOnlyTheAutomaticZooms) {
  auto p = project_with({{"c1", 0, 20'000, 1.0, 1.0, {}}});
  p.overlays.push_back(hand_zoom(15'000, 18'000));
  auto first = generate(p, {click(1000, 0.5, 0.5)}, false, 2.0);
  ASSERT_TRUE(first.has_value());
  // The second run starts from the first one's result but gets a different click, so the zoom at
  // 1000 must disappear.
  auto second = generate(*first, {click(6000, 0.3, 0.3)}, false, 2.0);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(automatic_spans(*second), (std::vector<Span>{{6000, 9000, 0.3, 0.3}}));
  // Each of the two runs changed the project and raised the revision by one.
  EXPECT_EQ(second->revision, p.revision + 2);
  EXPECT_EQ(second->overlays.front(), hand_zoom(15'000, 18'000));

  // Nothing new: the earlier automatic zooms stay, and so does the revision.
  auto unchanged = generate(*first, {}, false, 2.0);
  ASSERT_TRUE(unchanged.has_value());
  EXPECT_EQ(*unchanged, *first);
}

TEST(AutoFocus, StopsAt128Zooms) {
  auto p = project_with({{"c1", 0, 1'000'000, 1.0, 1.0, {}}});
  std::vector<ix::VideoInteractionEvent> events;
  // Clicks 4,000 ms apart on alternating sides leave a second between zooms, so none is merged,
  // cut or dropped. The 200 clicks span less than 800 s and fit inside the clip.
  for (std::uint64_t i = 0; i < 200; ++i) events.push_back(click(i * 4000, i % 2 ? 0.1 : 0.9, 0.5));
  auto result = generate(p, events, false, 2.0);
  ASSERT_TRUE(result.has_value());
  const auto spans = automatic_spans(*result);
  ASSERT_EQ(spans.size(), kZoomLimit);
  // The earliest clicks win. The last zoom kept has index 127, which is odd and so lies at 0.1; it
  // runs from 508,000 to 511,000 ms.
  EXPECT_EQ(spans.back(), (Span{127 * 4000, 127 * 4000 + 3000, 0.1, 0.5}));
}

TEST(AutoFocus, RefusesInputsOutsideItsPreconditions) {
  const auto base = project_with({{"c1", 0, 10'000, 1.0, 1.0, {}}});
  auto at_max_revision = base;
  // Adding one to the largest value would wrap to 0, so generate has to refuse although a zoom
  // could be made.
  at_max_revision.revision = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* name;
    types::VideoEditProject project;
    bool follow_cursor;
    double scale;
  };
  const Case cases[] = {
      {"scale below range", base, false, 1.2},
      {"scale above range", base, false, 4.5},
      {"scale not finite", base, false, std::nan("")},
      {"cursor following without cursor events", base, true, 2.0},
      {"revision cannot be raised", at_max_revision, false, 2.0},
  };
  // A usable click is present, so a refusal cannot come from a lack of clicks. There is no cursor
  // event, which is what the cursor-following case depends on.
  const std::vector<ix::VideoInteractionEvent> events{click(1000, 0.5, 0.5),
                                                      ix::ShortcutEvent{1500, {"Control", "c"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(generate(c.project, events, c.follow_cursor, c.scale).has_value());
  }
  // Both ends of the scale range, 1.25 and 4.0, are themselves allowed.
  EXPECT_TRUE(generate(base, events, false, 1.25).has_value());
  EXPECT_TRUE(generate(base, events, false, 4.0).has_value());
}

}  // namespace
}  // namespace velmora::editor::auto_focus
