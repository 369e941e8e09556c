/*
 * Checks where content lands on a canvas and what is painted around it. The layout and softness
 * tests compare computed numbers, while the fixture's tests compose whole frames and probe single
 * pixels. Two small builders supply the configuration, with a solid green background that sets
 * padding apart from the red content. The probe points follow from the canvas size and padding, so
 * a change to either needs the points worked out again.
 */
#include "video_edit/canvas_composition.h"

#include <gtest/gtest.h>

#include "image/synthetic_frames.h"

namespace velmora::native::video_edit {
namespace {

using image::Bgra;
using image::RectF;
using image::testing::describe;
using image::testing::solid_frame;

// Padding is a share of the canvas height in these landscape sizes: 0.05 of 1,080 is 54 px on each
// side.
models::VideoCanvasConfigDTO canvas(double padding, models::VideoCanvasContentModeDTO mode, std::int64_t w = 1920,
                                    std::int64_t h = 1080) {
  models::VideoCanvasConfigDTO c;
  c.width_pixels = w;
  c.height_pixels = h;
  c.padding = padding;
  c.content_mode = mode;
  c.background.kind = models::VideoCanvasBackgroundKindDTO::solid;
  c.background.color = "#00FF00";
  return c;
}

models::VideoOutputVersionDTO output_of(models::VideoCanvasConfigDTO c) {
  models::VideoOutputVersionDTO o;
  o.id = "out";
  o.name = "Out";
  o.canvas = std::move(c);
  return o;
}

// The tolerance absorbs rounding in scales such as 2 / 720, which have no exact binary value.
void expect_rect(const RectF& got, const RectF& want) {
  EXPECT_NEAR(got.x, want.x, 1e-9);
  EXPECT_NEAR(got.y, want.y, 1e-9);
  EXPECT_NEAR(got.width, want.width, 1e-9);
  EXPECT_NEAR(got.height, want.height, 1e-9);
}

TEST(CanvasLayout, PlacesTheContentByModePaddingAndOffset) {
  using M = models::VideoCanvasContentModeDTO;
  struct Case {
    const char* name;
    models::VideoCanvasConfigDTO config;
    RectF content;
    RectF frame;
  };
  // Manual scale multiplies the fitted size: half of 1,728 × 972 is 864 × 486, centred at x =
  // (1,920 − 864) / 2 = 528 and y = 297.
  auto manual = canvas(0.05, M::manual);
  manual.manual_scale = 0.5;
  // The offset is a share of the canvas: x moves from 96 to 96 + 192 = 288, and y from 54 to 54 −
  // 108 = −54.
  auto shifted = canvas(0.05, M::fit);
  shifted.offset_x = 0.1;
  shifted.offset_y = 0.1;
  // Padding of 0.6 takes 648 px from each side. The width keeps 1,920 − 1,296 = 624, but the
  // height would be −216.
  auto squeezed = canvas(0.6, M::fit);
  auto framed = canvas(0, M::fit);
  framed.content_frame = models::NormalizedVideoRectDTO{0.5, 0, 0.5, 0.5};
  const RectF padded{54, 54, 1812, 972};
  // For fit, the smaller scale wins: 972 / 720 = 1.35 gives 1,728 × 972. For fill, the larger
  // wins: 1,812 / 1,280 gives a height of 1,019.25, which overhangs the padded frame equally above
  // and below.
  const Case cases[] = {
      {"fit", canvas(0.05, M::fit), {96, 54, 1728, 972}, padded},
      {"fill", canvas(0.05, M::fill), {54, 30.375, 1812, 1019.25}, padded},
      {"manual", manual, {528, 297, 864, 486}, padded},
      // Right and down: below the canvas in these bottom-up rectangles.
      {"offset", shifted, {288, -54, 1728, 972}, padded},
      // Only the height is held at 2; fit = 2 / 720.
      {"frame held at 2 pixels", squeezed, {960 - 16.0 / 9, 648, 32.0 / 9, 2}, {648, 648, 624, 2}},
      // The top-right quarter: bottom-up, its origin is half the height up.
      {"content frame", framed, {960, 540, 960, 540}, {960, 540, 960, 540}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CanvasLayout layout = canvas_layout({1280, 720}, c.config);
    expect_rect(layout.frame_rect, c.frame);
    expect_rect(layout.content_rect, c.content);
  }
}

TEST(CanvasSoftness, ScalesWithTheFrameAboveItsFloors) {
  struct Case {
    SurfaceSize frame;
    CanvasSoftness want;
  };
  // The second frame is a third of the first. Its drop shrinks to 12.96 / 3 = 4.32, but the blurs
  // would be 9 and 4.32 and are held at 18 and 6. The drop has no such floor here.
  const Case cases[] = {{{1920, 1080}, {27, 12.96, 12.96}}, {{640, 360}, {18, 6, 4.32}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame.width);
    const CanvasSoftness got = canvas_softness(c.frame);
    EXPECT_NEAR(got.background_sigma, c.want.background_sigma, 1e-9);
    EXPECT_NEAR(got.shadow_sigma, c.want.shadow_sigma, 1e-9);
    EXPECT_NEAR(got.shadow_drop, c.want.shadow_drop, 1e-9);
  }
}

class Canvas : public ::testing::Test {
 protected:
  // Composes onto a fresh frame of the configured size. A failed composition is recorded as a test
  // failure, and the frame is still returned.
  image::Image compose(const image::Image& content, const models::VideoCanvasConfigDTO& config) {
    auto frame = image::Image::create(std::int32_t(config.width_pixels), std::int32_t(config.height_pixels)).value();
    EXPECT_TRUE(compose_canvas(content, output_of(config), frame, *pool_, nullptr));
    return frame;
  }
  std::shared_ptr<image::ImagePool> pool_ = image::ImagePool::create();
};

constexpr Bgra kGreen{0, 255, 0, 255};
constexpr Bgra kRed{0, 0, 255, 255};

TEST_F(Canvas, FitPlacesTheContentInsideTheGreenPadding) {
  const auto frame = compose(solid_frame(1280, 720, kRed), canvas(0.05, models::VideoCanvasContentModeDTO::fit));
  // The content's edges fall on whole pixels, so the samples can test both sides of each edge:
  // column 1,823 is the last red one and 1,824 the first green.
  EXPECT_EQ(frame.pixel(20, 20), kGreen);
  // The content spans x 96..1,824 and y 54..1,026.
  const std::pair<std::pair<int, int>, Bgra> cases[] = {
      {{96, 54}, kRed},    {{1823, 1025}, kRed}, {{960, 540}, kRed},   {{95, 540}, kGreen},
      {{1824, 540}, kGreen}, {{960, 53}, kGreen},  {{960, 1026}, kGreen},
  };
  for (const auto& [at, want] : cases)
    EXPECT_EQ(frame.pixel(at.first, at.second), want) << at.first << "," << at.second << " " << describe(frame.pixel(at.first, at.second));
}

TEST_F(Canvas, FillClipsToTheRoundedFrameOnlyWithACornerRadius) {
  auto config = canvas(0.05, models::VideoCanvasContentModeDTO::fill);
  const auto content = solid_frame(1280, 720, kRed);
  // Square corners: the filled content spreads over the padding above and below.
  const auto spread = compose(content, config);
  // Row 40 lies between the content's top at 30.375 and the frame's top at 54, so it shows whether
  // the frame clips.
  EXPECT_EQ(spread.pixel(960, 40), kRed);
  // The radius is a share of the frame's height: 0.1 × 972 = 97.2.
  config.corner_radius = 0.1;
  const auto clipped = compose(content, config);
  EXPECT_EQ(clipped.pixel(960, 40), kGreen);
  EXPECT_EQ(clipped.pixel(960, 60), kRed);
  // The frame's corner (54, 54) is cut by a radius of 97.2.
  EXPECT_EQ(clipped.pixel(60, 60), kGreen);
  // The corner arc is centred at 54 + 97.2 = 151.2 on both axes. Pixel (60, 60) is about 128 from
  // it, beyond the radius, while (160, 160) lies past the centre and inside the frame.
  EXPECT_EQ(clipped.pixel(160, 160), kRed);
}

TEST_F(Canvas, TheShadowIsTheContentsShapeDroppedAt45PercentBlack) {
  auto config = canvas(0.01, models::VideoCanvasContentModeDTO::fit, 640, 360);
  config.background.color = "#FFFFFF";
  config.shadow = true;
  // This wide content is limited by the width: 632.8 / 1,280 of its 160 rows is about 79. That
  // leaves free background above and below in which to see the shadow.
  const auto frame = compose(solid_frame(1280, 160, kRed), config);
  // Content rows 140..219; the shadow drops 4.32 (4) px and blurs by sigma 6.
  const Bgra above = frame.pixel(320, 137), below = frame.pixel(320, 222), far = frame.pixel(320, 300);
  EXPECT_EQ(far, (Bgra{255, 255, 255, 255}));
  // 2.5 px inside the dropped shape's edge: about Φ(2.5 / 6) = 0.66 of 45 % black.
  EXPECT_NEAR(below.g, 255 * (1 - 0.45 * 0.66), 12) << describe(below);
  // Equal green and red mean the shadow is neutral and takes no colour from the red content.
  EXPECT_EQ(below.g, below.r);
  // Row 137 is about 7 px outside the dropped shape, where only some 12 % of the shadow remains:
  // roughly 255 × (1 − 0.45 × 0.12) ≈ 241.
  EXPECT_GT(above.g, 230) << describe(above);
  EXPECT_EQ(below.a, 255);
}

TEST_F(Canvas, GradientAndBlurredBackgrounds) {
  // Padding takes 50 px from each side, and the content ends up about 178 px wide in the middle.
  // Both ends of row 100 therefore show pure background.
  auto config = canvas(0.25, models::VideoCanvasContentModeDTO::fit, 400, 200);
  config.background.kind = models::VideoCanvasBackgroundKindDTO::gradient;
  config.background.color = "#FF0000";
  config.background.secondary_color = "#0000FF";
  config.background.angle_degrees = 90;  // left to right
  const auto gradient = compose(solid_frame(160, 90, kGreen), config);
  EXPECT_EQ(gradient.pixel(0, 100), kRed);
  EXPECT_EQ(gradient.pixel(399, 100), (Bgra{255, 0, 0, 255}));

  // The blurred background comes from the content, so the two gradient colours still set here must
  // not show. A blur that mixed in empty pixels from outside the picture would darken the corners.
  config.background.kind = models::VideoCanvasBackgroundKindDTO::blur;
  const auto blurred = compose(solid_frame(160, 90, {200, 100, 50, 255}), config);
  // A flat picture blurs to itself, up to the canvas edges.
  for (const auto& [x, y] : {std::pair{0, 0}, {399, 199}, {5, 100}})
    EXPECT_EQ(blurred.pixel(x, y), (Bgra{200, 100, 50, 255})) << describe(blurred.pixel(x, y));
}

TEST_F(Canvas, EveryPixelOfTheFrameIsDrawnWhateverItHeldBefore) {
  using M = models::VideoCanvasContentModeDTO;
  auto blurred = canvas(0.1, M::fit, 400, 200);
  blurred.background.kind = models::VideoCanvasBackgroundKindDTO::blur;
  blurred.corner_radius = 0.2;
  blurred.shadow = true;
  // The offset moves the filled content 120 px right and 40 px up, so parts of the frame it would
  // have covered depend on the background alone.
  auto shifted = canvas(0.1, M::fill, 400, 200);
  shifted.background.kind = models::VideoCanvasBackgroundKindDTO::blur;
  shifted.offset_x = 0.3;
  shifted.offset_y = -0.2;
  shifted.corner_radius = 0.1;
  const auto content = image::testing::checker_frame(320, 180, 12);
  for (const auto& config : {blurred, shifted}) {
    std::uint64_t hashes[2];
    // The same composition runs over two different starting fills, both with partial alpha. A
    // pixel left undrawn, or blended with what was there, would make the hashes differ.
    for (int i = 0; i < 2; ++i) {
      auto frame = solid_frame(400, 200, i == 0 ? Bgra{0xAB, 0xCD, 0xEF, 0x12} : Bgra{1, 2, 3, 4});
      ASSERT_TRUE(compose_canvas(content, output_of(config), frame, *pool_, nullptr));
      hashes[i] = image::testing::frame_hash(frame);
    }
    EXPECT_EQ(hashes[0], hashes[1]);
  }
}

TEST(CanvasShortcutInteraction, KeepsOnlyTheBadges) {
  models::InteractionVideoEffectDTO all;
  all.visible = all.cursor_visible = all.click_visible = all.dwell_visible = all.shortcut_visible = true;
  models::InteractionVideoEffectDTO badges;
  // The two flags set here are the only ones that may survive; the comparison covers the whole
  // object, so another flag left on fails it.
  badges.visible = badges.shortcut_visible = true;
  EXPECT_EQ(canvas_shortcut_interaction(all), badges);
}

}  // namespace
}  // namespace velmora::native::video_edit
