/*
 * Checks the path a zoom takes when it follows the pointer. A plan is built from clips, effects, a
 * crop and pointer events; it holds sampled transforms for each zoom and clip, which the tests
 * read directly or through interpolated lookups. A transform maps a point p to scale × p + offset,
 * so an offset of 0.5 − scale × c puts the centre c in the middle of the view. Times are on the
 * output timeline, after clip rates are applied.
 */
#include "video_edit/cursor_follow_plan.h"

#include <gtest/gtest.h>

#include <cmath>

#include "video_edit/effect_fixtures.h"
#include "video_edit/video_effect_plan.h"

namespace velmora::native::video_edit {
namespace {

using testing::freeze;
using testing::zoom;
using recording::InteractionCoordinateSpace;
using recording::InteractionCursorEvent;
using recording::InteractionEventDTO;

models::VideoEditClipDTO clip(std::int64_t start, std::int64_t end, double rate = 1) {
  models::VideoEditClipDTO c;
  c.source_start_ms = start;
  c.source_end_ms = end;
  c.rate = rate;
  return c;
}

InteractionEventDTO cursor(std::int64_t t, double x, double y) {
  return {InteractionCursorEvent{t, x, y, InteractionCoordinateSpace::captureTopLeft, std::nullopt}};
}

// The end is included: a step of 100 up to 4,000 gives 41 events.
std::vector<InteractionEventDTO> cursor_every(std::int64_t step, std::int64_t until, double x, double y) {
  std::vector<InteractionEventDTO> out;
  for (std::int64_t t = 0; t <= until; t += step) out.push_back(cursor(t, x, y));
  return out;
}

const models::NormalizedVideoCropDTO kFull{0, 0, 1, 1};

void expect_transform(const VideoZoomTransform& got, const VideoZoomTransform& want, double tolerance = 1e-9) {
  EXPECT_NEAR(got.scale, want.scale, tolerance);
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
}

TEST(CursorFollowPlan, APointerInTheCornerPullsTheCentreToItsClamp) {
  // At scale 2 the view spans half the content, so its centre must stay between 0.25 and 0.75 or
  // the view would pass the edge. A pointer at 0.9 therefore gives 0.75 and an offset of 0.5 − 2 ×
  // 0.75 = −1.
  const auto z = zoom("z", 0, 4000, 2, {0.5, 0.5}, true);
  const std::vector<models::VideoEditEffectDTO> effects{z};
  const std::vector clips{clip(0, 10000)};
  const auto events = cursor_every(100, 4000, 0.9, 0.9);
  const CursorFollowPlan plan(clips, effects, kFull, events);
  // Centre 0.75, approached by the ease: the view's right and bottom edges
  // meet the content's.
  expect_transform(plan.transform(&z, 2000), {2, 0.5 - 2 * 0.75, 0.5 - 2 * 0.75}, 1e-4);
  // The zoom's end sample is the identity, and its end falls back to the ramp.
  const auto& span = plan.paths().at("z").front();
  EXPECT_EQ(span.samples.back().time, 4000);
  expect_transform(span.samples.back().transform, {1, 0, 0});
  expect_transform(plan.transform(&z, 4000), {1, 0, 0});
}

TEST(CursorFollowPlan, ThePanEasesAtEachSampleStep) {
  const auto z = zoom("z", 0, 10000, 2, {0.5, 0.5}, true);
  const std::vector<models::VideoEditEffectDTO> effects{z};
  const std::vector clips{clip(0, 10000)};
  // At full scale the pointer sits at q = 2 × (0.7 − 0.5) + 0.5 = 0.9: a target
  // 0.075 further right, of which one 16 ms step covers 1 − e^(−16/180).
  const std::vector events{cursor(400, 0.7, 0.5)};
  const CursorFollowPlan plan(clips, effects, kFull, events);
  const auto& samples = plan.paths().at("z").front().samples;
  const auto at = [&](std::int64_t t) {
    for (const auto& sample : samples)
      if (sample.time == t) return sample.transform;
    // ADD_FAILURE is used because GoogleTest's ASSERT macros need a function that returns void.
    ADD_FAILURE() << "no sample at " << t;
    return VideoZoomTransform{};
  };
  expect_transform(at(384), {2, 0.5 - 2 * 0.5, 0.5 - 2 * 0.5});
  // With the centre at 0.575 the pointer would sit at 2 × (0.7 − 0.575) + 0.5 = 0.75 of the view.
  // One step covers about 8.5 % of that way, so eased is about 0.5064.
  const double eased = 0.5 + (1 - std::exp(-16.0 / 180)) * 0.075;
  expect_transform(at(400), {2, 0.5 - 2 * eased, 0.5 - 2 * 0.5});
  // More than 750 ms after its event the pointer no longer moves the centre.
  EXPECT_NE(at(1120).x, at(1136).x);
  EXPECT_EQ(at(1152).x, at(1168).x);
  // Between samples the reading interpolates.
  expect_transform(plan.transform(&z, 392), {2, (at(384).x + at(400).x) / 2, 0.5 - 2 * 0.5});
}

TEST(CursorFollowPlan, OneSpanPerClipStartingAtTheZoomCentre) {
  const auto z = zoom("z", 0, 3000, 2, {0.1, 0.9}, true);
  const std::vector<models::VideoEditEffectDTO> effects{z};
  // 1,000 ms at double speed then 2,000 ms: output clips [0,500) and [500,2500).
  const std::vector clips{clip(0, 1000, 2), clip(5000, 7000)};
  const CursorFollowPlan plan(clips, effects, kFull, {});
  EXPECT_EQ(plan.clip_bounds(), (std::vector<CursorFollowPlan::ClipBound>{{0, 500}, {500, 2500}}));
  const auto& spans = plan.paths().at("z");
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].start, 0);
  EXPECT_EQ(spans[0].end, 500);
  EXPECT_EQ(spans[1].start, 500);
  EXPECT_EQ(spans[1].end, 2500);
  // The end is sampled too, although 500 already belongs to the next clip, so a lookup just before
  // the cut has a sample on both sides.
  EXPECT_EQ(spans[0].samples.back().time, 500);
  // No pointer: the clamped centre (0.25, 0.75) holds in both spans.
  const double s = zoom_scale(z, 1000);
  expect_transform(plan.transform(&z, 1000), {s, 0.5 - s * 0.25, 0.5 - s * 0.75});
  // Past the last span the centred rule applies, unclamped.
  const double late = zoom_scale(z, 2900);
  // An offset of c × (1 − scale) keeps the point c where it is instead of moving it to the middle,
  // so no clamp is needed at 0.1 or 0.9.
  expect_transform(plan.transform(&z, 2900), {late, 0.1 * (1 - late), 0.9 * (1 - late)});
}

TEST(CursorFollowPlan, ASecondClipStartsAtAPointerEventOnItsFirstMillisecond) {
  const auto z = zoom("z", 0, 3000, 2, {0.5, 0.5}, true);
  const std::vector<models::VideoEditEffectDTO> effects{z};
  const std::vector clips{clip(0, 1000), clip(0, 2000)};
  // 1,000 ms is the second clip's first output millisecond, though its source starts at 0.
  const std::vector events{cursor(1000, 0.8, 0.2)};
  const CursorFollowPlan plan(clips, effects, kFull, events);
  const auto& second = plan.paths().at("z")[1];
  const double s = zoom_scale(z, 1000);
  // The first sample centres on the pointer itself, with no easing: 0.8 is clamped to 0.75 and 0.2
  // to 0.25. The gradual rule would only aim for 0.8 − 0.125 = 0.675.
  expect_transform(second.samples.front().transform, {s, 0.5 - s * 0.75, 0.5 - s * 0.25});
}

TEST(CursorFollowPlan, AFreezeHoldsTheTransformAndTheCamera) {
  const auto z = zoom("z", 0, 4000, 2, {0.5, 0.5}, true);
  const std::vector<models::VideoEditEffectDTO> effects{z, freeze("f", 1000, 2000, 0)};
  const std::vector clips{clip(0, 4000)};
  const auto events = cursor_every(50, 4000, 0.95, 0.5);
  const CursorFollowPlan plan(clips, effects, kFull, events);
  const auto& samples = plan.paths().at("z").front().samples;
  VideoZoomTransform before;
  std::vector<VideoZoomTransform> held;
  for (const auto& s : samples) {
    // Ends up as the last sample before the freeze. Every sample inside must equal it exactly,
    // even though pointer events keep arriving every 50 ms.
    if (s.time < 1000) before = s.transform;
    if (s.time >= 1000 && s.time < 2000) held.push_back(s.transform);
  }
  ASSERT_FALSE(held.empty());
  for (const auto& h : held) EXPECT_EQ(h, before);
  EXPECT_EQ(plan.camera_time(1500), 1000);
  // The freeze's end is exclusive: at 2,000 the camera is back on the current time, without a
  // delay carried over.
  EXPECT_EQ(plan.camera_time(2000), 2000);
  EXPECT_EQ(plan.camera_time(999), 999);
}

TEST(CursorFollowPlan, CameraTimeNeverGoesBeforeTheClipHoldingIt) {
  const auto z = zoom("z", 0, 4000, 2, {0.5, 0.5}, true);
  // The freeze runs across the cut at 1,000. At 800 the camera holds at 500, but at 1,200 that
  // would reach into the first clip, so the later of 500 and the clip's start is used.
  const std::vector<models::VideoEditEffectDTO> effects{z, freeze("f", 500, 1500, 0)};
  const std::vector clips{clip(0, 1000), clip(0, 3000)};
  const CursorFollowPlan plan(clips, effects, kFull, {});
  EXPECT_EQ(plan.camera_time(800), 500);
  EXPECT_EQ(plan.camera_time(1200), 1000);
}

TEST(CursorFollowPlan, WithoutAFollowZoomThePlanIsEmpty) {
  // Without the follow argument this is a plain zoom, and the plan then records nothing, not even
  // the freeze. That is why camera_time(100) stays 100 inside a freeze from 0 to 500.
  const auto z = zoom("z", 1000, 3000, 2, {0.2, 0.4});
  const std::vector<models::VideoEditEffectDTO> effects{z, freeze("f", 0, 500, 0)};
  const std::vector clips{clip(0, 4000)};
  const CursorFollowPlan plan(clips, effects, kFull, cursor_every(100, 4000, 0.9, 0.9));
  EXPECT_TRUE(plan.paths().empty());
  EXPECT_TRUE(plan.freezes().empty());
  EXPECT_TRUE(plan.clip_bounds().empty());
  EXPECT_EQ(plan.camera_time(100), 100);
  // At scale 2 the fixed-point rule gives c × (1 − 2) = −c. A null effect gives the identity.
  expect_transform(plan.transform(&z, 2000), {2, 0.2 * -1, 0.4 * -1});
  expect_transform(plan.transform(nullptr, 2000), {1, 0, 0});
}

TEST(CursorFollowPlan, APointerOutsideTheCropLeavesTheCentre) {
  const auto z = zoom("z", 0, 2000, 2, {0.5, 0.5}, true);
  const std::vector<models::VideoEditEffectDTO> effects{z};
  const std::vector clips{clip(0, 2000)};
  // The crop keeps the top-left quarter, so a pointer at (0.9, 0.9) is outside it on both axes and
  // must be ignored, not clamped to the crop's edge.
  const models::NormalizedVideoCropDTO crop{0, 0, 0.5, 0.5};
  const CursorFollowPlan plan(clips, effects, crop, cursor_every(50, 2000, 0.9, 0.9));
  const double s = zoom_scale(z, 1000);
  expect_transform(plan.transform(&z, 1000), {s, 0.5 - s * 0.5, 0.5 - s * 0.5});
}

}  // namespace
}  // namespace velmora::native::video_edit
