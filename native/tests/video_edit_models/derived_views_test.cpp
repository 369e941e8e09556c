/*
 * Tests the values computed from an edit project rather than stored in it: even pixel sizes,
 * whether the active version alters the frame, the effects as restyled for output, and camera
 * positions. Most tests start from the golden project or a small camera layer, change a few
 * members and compare whole objects. Whole-object comparison also proves that the other members
 * came through untouched.
 */
#include <gtest/gtest.h>

#include <functional>

#include "video_edit_models/edit_fixtures.h"

namespace velmora::native::video_edit_models {
namespace {

using testing::golden_project;

TEST(DerivedViews, EvenFloor) {
  struct Case {
    double x;
    std::optional<std::int64_t> expected;
  };
  // The value is floored and then lowered to an even number, never below 2: 1919.99 becomes 1919
  // and then 1918, while 0 and -5 become 2. A result that cannot be held in 64 bits gives nullopt
  // instead of a clamped number, so 9.3e18, just above 2^63, is refused, and so is -1e300 in spite
  // of the lower bound.
  const Case cases[] = {
      {1920.0, 1920}, {1919.99, 1918}, {1080.7, 1080}, {1081, 1080}, {2.0, 2},  {2.9, 2},
      {3.0, 2},       {3.5, 2},        {4.0, 4},       {0, 2},       {-5, 2},   {-1e300, std::nullopt},
      {9.3e18, std::nullopt},          {NAN, std::nullopt},          {INFINITY, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(VideoEditProjectDTO::even_floor(c.x), c.expected);
  }
}

// The golden project's active version "vertical" made a plain frame of the
// cropped source (1920 x 1080, full crop), then one change.
VideoEditProjectDTO plain_active_version(const std::function<void(VideoCanvasConfigDTO&)>& change) {
  // The project is a new copy on each call, so one case's change cannot reach the next. Index 1
  // must remain the active version, because active_output_changes_frame looks only at that one.
  VideoEditProjectDTO p = golden_project();
  VideoCanvasConfigDTO& c = (*p.output_versions)[1].canvas;
  c.width_pixels = 1920;
  c.height_pixels = 1080;
  c.content_mode = VideoCanvasContentModeDTO::fit;
  c.offset_x = c.offset_y = c.padding = c.corner_radius = 0;
  c.shadow = false;
  change(c);
  return p;
}

TEST(DerivedViews, ActiveOutputChangesFrame) {
  struct Case {
    const char* name;
    std::function<void(VideoCanvasConfigDTO&)> change;
    bool changes;
  };
  // The first case changes four members at once because none of them may count as a frame change
  // while the content already fills the canvas. The other cases change one member each, so a
  // comparison that was left out shows up by name. A content frame counts even when it is the full
  // 0, 0, 1, 1 rectangle.
  const Case cases[] = {
      {"plain frame, background, safe area, scale and preset set",
       [](VideoCanvasConfigDTO& c) {
         c.background.kind = VideoCanvasBackgroundKindDTO::solid;
         c.safe_area = VideoSafeAreaDTO::squareSocial;
         c.manual_scale = 3;
         c.preset = VideoCanvasPresetDTO::custom;
       },
       false},
      {"other width", [](VideoCanvasConfigDTO& c) { c.width_pixels = 1918; }, true},
      {"other height", [](VideoCanvasConfigDTO& c) { c.height_pixels = 1078; }, true},
      {"content frame", [](VideoCanvasConfigDTO& c) { c.content_frame = NormalizedVideoRectDTO{0, 0, 1, 1}; }, true},
      {"fill", [](VideoCanvasConfigDTO& c) { c.content_mode = VideoCanvasContentModeDTO::fill; }, true},
      {"offset x", [](VideoCanvasConfigDTO& c) { c.offset_x = 0.01; }, true},
      {"offset y", [](VideoCanvasConfigDTO& c) { c.offset_y = -0.01; }, true},
      {"padding", [](VideoCanvasConfigDTO& c) { c.padding = 0.1; }, true},
      {"corner radius", [](VideoCanvasConfigDTO& c) { c.corner_radius = 0.1; }, true},
      {"shadow", [](VideoCanvasConfigDTO& c) { c.shadow = true; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plain_active_version(c.change).active_output_changes_frame(), c.changes);
  }
  // The shadow would count as a change if the version were found. With an active id that matches
  // no version the lookup gives null and the answer is false.
  VideoEditProjectDTO none = plain_active_version([](VideoCanvasConfigDTO& c) { c.shadow = true; });
  none.active_output_id = "no-such-version";
  EXPECT_EQ(none.active_output(), nullptr);
  EXPECT_FALSE(none.active_output_changes_frame());
}

TEST(DerivedViews, OutputEffectsRestyleOnlyCaptionTextsOfTheActiveVersion) {
  VideoEditProjectDTO p = golden_project();
  const VideoCaptionStyleDTO style{{0.1, 0.8, 0.8, 0.15}, 0.07};
  (*p.output_versions)[1].caption_style = style;
  // This reference points into p.overlays, so text_with_id may be called only until the list is
  // replaced. The assignment below is sound because its braced list, including the copy of overlay
  // 0, is built in full before the old elements go.
  const auto& base = *p.overlays[2].as<TextVideoEffectDTO>();  // "caption-en-1"
  auto text_with_id = [&](std::string id) {
    TextVideoEffectDTO t = base;
    t.id = std::move(id);
    // Hidden texts are restyled as well, so visibility plays no part in choosing the captions.
    t.visible = false;
    return VideoEditEffectDTO(t);
  };
  p.overlays = {text_with_id("caption-en-1"), text_with_id("caption-zh-2"), text_with_id("caption-fr-3"),
                text_with_id("title"), p.overlays[0]};

  std::vector<VideoEditEffectDTO> expected = p.overlays;
  // Only the first two ids are taken as captions. "caption-fr-3" keeps its look although it starts
  // with the same word, and so do "title" and the effect that was first in the golden project. The
  // restyled texts also move to the canvas anchor, since the style's rectangle applies to the
  // canvas.
  for (int i : {0, 1}) {
    TextVideoEffectDTO t = *p.overlays[i].as<TextVideoEffectDTO>();
    t.rect = style.rect;
    t.font_scale = style.font_scale;
    t.anchor = VideoLayerAnchorDTO::canvas;
    expected[i] = t;
  }
  EXPECT_EQ(p.output_effects(), expected);

  (*p.output_versions)[1].caption_style.reset();
  EXPECT_EQ(p.output_effects(), p.overlays);
}

// Only x varies between positions, so it serves as the mark that tells which recorded position a
// result came from.
VideoCameraPositionDTO at_time(std::int64_t t, double x) { return {t, {x, 0, 0.2, 0.2}}; }

TEST(DerivedViews, CameraPositionsMoveOntoTheOutputTimeline) {
  // The position in force when a clip begins is carried to the clip's first output moment, since a
  // cut may skip the time at which it was recorded. Clip a starts at 1,000, so the position from 0
  // lands at output 0; 1,500 gives 500 / 2 = 250, and 2,001 gives 500.5, rounded to 501. Clip b
  // starts with the position from 2,001 at output 1,000, and 5,000 gives 1,000 + 1,000 / 3 =
  // 1,333.
  VideoCameraLayerDTO layer{true, {0.5, 0.5, 0.2, 0.2}, VideoCameraShapeDTO::circle, true, std::nullopt,
                            std::vector{at_time(0, 0.0), at_time(1500, 0.1), at_time(2001, 0.2), at_time(5000, 0.3)}};
  const std::vector<VideoEditClipDTO> clips = {{"a", 1000, 3000, 2.0, 1, {}}, {"b", 4000, 6001, 3.0, 1, {}}};
  // Clip a: 1,000 ms of output from 0; clip b: 667 ms from 1,000.
  const std::vector<VideoCameraPositionDTO> expected = {at_time(0, 0.0), at_time(250, 0.1), at_time(501, 0.2),
                                                        at_time(1000, 0.2), at_time(1333, 0.3)};
  VideoCameraLayerDTO mapped = layer.mapped_to_output(clips);
  EXPECT_EQ(mapped.recorded_positions, expected);
  // Putting the original positions back must restore equality, which shows that mapping changed
  // nothing else.
  mapped.recorded_positions = layer.recorded_positions;
  EXPECT_EQ(mapped, layer);

  // No clips leave an empty list, which is different from an absent one.
  EXPECT_EQ(layer.mapped_to_output({}).recorded_positions, std::vector<VideoCameraPositionDTO>{});
  VideoCameraLayerDTO fixed = layer;
  fixed.recorded_positions.reset();
  EXPECT_EQ(fixed.mapped_to_output(clips), fixed);
}

TEST(DerivedViews, CameraLayerAtATime) {
  const VideoCameraLayerDTO layer{true, {0.5, 0.5, 0.2, 0.2}, VideoCameraShapeDTO::rounded, std::nullopt, false,
                                  std::vector{at_time(100, 0.1), at_time(200, 0.2)}};
  struct Case {
    std::int64_t t;
    double x;
  };
  // The last position at or before the time wins, with no blending: 199 still gives 0.1 and 200
  // gives 0.2. Times before the first position use the first.
  for (const Case c : {Case{0, 0.1}, Case{100, 0.1}, Case{199, 0.1}, Case{200, 0.2}, Case{1 << 30, 0.2}}) {
    SCOPED_TRACE(c.t);
    VideoCameraLayerDTO expected = layer;
    expected.rect = {c.x, 0, 0.2, 0.2};
    // The result is one fixed rectangle, so it carries no recorded positions.
    expected.recorded_positions.reset();
    EXPECT_EQ(layer.at(c.t), expected);
  }
  VideoCameraLayerDTO fixed = layer;
  // An empty list has nothing to choose from, so the layer comes back as it was, with its own
  // rectangle and the empty list.
  fixed.recorded_positions = std::vector<VideoCameraPositionDTO>{};
  EXPECT_EQ(fixed.at(150), fixed);
}

}  // namespace
}  // namespace velmora::native::video_edit_models
