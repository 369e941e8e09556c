/*
 * Checks the pure timing rules behind the effects: how far a zoom has magnified at a given
 * millisecond, which effects are in force and in what order, and which source time a freeze shows.
 * Every span includes its start and excludes its end. No image is drawn; the tests pass effects
 * and a time and compare the values that come back.
 */
#include "video_edit/video_effect_plan.h"

#include <gtest/gtest.h>

#include "video_edit/effect_fixtures.h"

namespace velmora::native::video_edit {
namespace {

using testing::freeze;
using testing::number;
using testing::shape;
using testing::text;
using testing::zoom;
using models::VideoEditEffectDTO;

// The ramp lasts 250 ms or half the zoom, whichever is shorter, and follows 3u² − 2u³. One
// millisecond into a long zoom u = 1/250 = 0.004, which gives 0.000047872; multiplied by scale − 1
// and added to 1, that is 1.000047872 for scale 2 and 1.000071808 for 2.5.
TEST(ZoomScale, EasesInHoldsAndEasesOut) {
  struct Case {
    std::int64_t start, end;
    double scale;
    std::int64_t t;
    double expected;
  };
  const Case cases[] = {
      {1000, 3000, 2.0, 999, 1.0},          {1000, 3000, 2.0, 1000, 1.0},
      {1000, 3000, 2.0, 1001, 1.000047872}, {1000, 3000, 2.0, 1125, 1.5},
      {1000, 3000, 2.0, 1250, 2.0},         {1000, 3000, 2.0, 2000, 2.0},
      {1000, 3000, 2.0, 2750, 2.0},         {1000, 3000, 2.0, 2875, 1.5},
      {1000, 3000, 2.0, 2999, 1.000047872}, {1000, 3000, 2.0, 3000, 1.0},
      // A short zoom ramps over half its length and peaks at its middle.
      {0, 100, 2.0, 25, 1.5},               {0, 100, 2.0, 50, 2.0},
      {0, 100, 2.0, 75, 1.5},               {0, 100, 2.0, 99, 1.001184},
      {0, 100, 2.0, 100, 1.0},
      // Zooms that meet are not merged: each returns to 1 at the boundary.
      {3000, 5000, 2.5, 4999, 1.000071808}, {5000, 7000, 2.5, 5000, 1.0},
      {5000, 7000, 2.5, 5001, 1.000071808},
      // An empty or reversed zoom never magnifies.
      {500, 500, 2.0, 500, 1.0},            {600, 500, 2.0, 550, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start << ".." << c.end << " at " << c.t);
    EXPECT_NEAR(zoom_scale(zoom("z", c.start, c.end, c.scale), c.t), c.expected, 1e-9);
  }
}

// The plan returns pointers to effects; copying out their ids lets a whole order be compared at
// once and printed when it differs.
std::vector<std::string> ids(const std::vector<const VideoEditEffectDTO*>& effects) {
  std::vector<std::string> out;
  for (const auto* e : effects) out.push_back(e->id());
  return out;
}

TEST(ActiveEffects, OrdersByLayerThenListPosition) {
  auto redaction = models::RedactionVideoEffectDTO{};
  redaction.id = "redaction";
  redaction.end_ms = 1000;
  auto hidden = text("hidden", {0, 0, 1, 1}, "x");
  hidden.visible = false;
  auto shown = text("text", {0, 0, 1, 1}, "x");
  auto interaction = models::InteractionVideoEffectDTO{};
  interaction.id = "interaction";
  interaction.end_ms = 1000;  // not visible: the plan does not look
  // Listed out of drawing order on purpose: the interaction comes first but must end up last, and
  // the text precedes the shapes here but follows them in the result.
  const std::vector<VideoEditEffectDTO> effects{
      interaction,
      shown,
      zoom("zoom", 0, 1000, 2),
      shape("ellipse", models::VideoEditEffectKind::ellipse, {0, 0, 1, 1}, "#000000", "#000000", 0.01),
      freeze("freeze", 0, 1000, 0),
      redaction,
      hidden,
      shape("rect", models::VideoEditEffectKind::rectangle, {0, 0, 1, 1}, "#000000", "#000000", 0.01),
      number("number", {0.5, 0.5}, 1),
      zoom("later", 500, 1000, 2),
  };
  // The hidden text is dropped, and "later" has not started yet. The ellipse stays ahead of the
  // rectangle because shapes share a layer and keep their list order.
  EXPECT_EQ(ids(active_effects(effects, 0)), (std::vector<std::string>{"freeze", "zoom", "redaction", "ellipse",
                                                                       "rect", "text", "number", "interaction"}));
  // At 500 the second zoom joins directly behind the first: same layer, later in the list.
  EXPECT_EQ(ids(active_effects(effects, 500)),
            (std::vector<std::string>{"freeze", "zoom", "later", "redaction", "ellipse", "rect", "text", "number",
                                      "interaction"}));
  // All these effects end at 1000, and the end no longer belongs to them.
  EXPECT_TRUE(active_effects(effects, 1000).empty());
  EXPECT_TRUE(active_effects({}, 0).empty());
}

// At 2500 both freezes hold and the later entry gives 9000. At 3000 it has ended, so the first
// one, still running, takes over again with 500.
TEST(FreezeSourceTime, TheLastListedFreezeInForceWins) {
  const std::vector<VideoEditEffectDTO> effects{freeze("f1", 1000, 4000, 500), freeze("f2", 2000, 3000, 9000),
                                                zoom("z", 0, 5000, 2)};
  const std::pair<std::int64_t, std::optional<std::int64_t>> cases[] = {
      {999, std::nullopt}, {1000, 500}, {2500, 9000}, {3000, 500}, {3500, 500}, {4000, std::nullopt}};
  for (const auto& [t, expected] : cases) {
    SCOPED_TRACE(t);
    EXPECT_EQ(freeze_source_time(effects, t), expected);
  }
  EXPECT_EQ(freeze_source_time({}, 0), std::nullopt);
}

}  // namespace
}  // namespace velmora::native::video_edit
