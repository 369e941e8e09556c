/*
 * Checks the steps that turn a source frame into the picture shown: orienting and cropping,
 * redacting, then zooming. Small synthetic frames let expected pixels be worked out by hand and
 * compared with the result. Other tests cover which zoom applies while the picture is frozen, and
 * which interaction parts the content draws. One test joins the steps: it fills only the area
 * reported by content_read and demands the same picture as a full draw.
 */
#include "video_edit/source_framing.h"

#include <gtest/gtest.h>

#include "image/synthetic_frames.h"
#include "video_edit/effect_fixtures.h"
#include "video_edit/video_effect_plan.h"

namespace velmora::native::video_edit {
namespace {

using testing::freeze;
using testing::zoom;
using image::Bgra;
using image::testing::describe;
using image::testing::gradient_frame;
using image::testing::solid_frame;

// With rate 1, a clip that starts at 0 has equal clip and source times, so the times in the tests
// can be read directly as camera times.
models::VideoEditClipDTO clip(std::int64_t start, std::int64_t end) {
  models::VideoEditClipDTO c;
  c.source_start_ms = start;
  c.source_end_ms = end;
  c.rate = 1;
  return c;
}

// The end of 1000 ms does not decide whether the effect is drawn here: the tests pass redactions
// directly to the drawing calls or put them in the active list themselves.
models::RedactionVideoEffectDTO redaction(models::VideoRedactionMode mode, models::NormalizedVideoRectDTO rect,
                                          double strength = 10, std::string color = "#FF0000") {
  models::RedactionVideoEffectDTO r;
  r.id = "r";
  r.end_ms = 1000;
  r.mode = mode;
  r.rect = rect;
  r.strength = strength;
  r.color = std::move(color);
  return r;
}

class SourceFraming : public ::testing::Test {
 protected:
  std::shared_ptr<image::ImagePool> pool_ = image::ImagePool::create();
};

TEST_F(SourceFraming, TheCropIsCutOutUnscaledAndAShortfallComesOffTheTop) {
  const image::Image frame = gradient_frame(1000, 800);
  struct Case {
    const char* name;
    SurfaceSize size;
    std::int32_t left, top;  // the frame pixel shown at the content's (0, 0)
  };
  // Crop (0.1, 0.2, 0.5, 0.5): pixels from (100, 160), 500 × 400.
  const Case cases[] = {{"exact", {500, 400}, 100, 160}, {"rounded down", {498, 398}, 100, 162}};
  // In the second case two columns and two rows are missing. The left edge stays at 100, so the
  // columns go from the right; the top moves to 162, so the bottom stays at 162 + 398 = 560, the
  // end of the full crop. The last pixel checked, (497, 397), must therefore equal frame pixel
  // (597, 559).
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto content = orient_and_crop(frame, {}, {0.1, 0.2, 0.5, 0.5}, c.size, *pool_, nullptr).value();
    ASSERT_EQ(content.width(), c.size.width);
    for (const auto& [x, y] : {std::pair{0, 0}, {c.size.width - 1, c.size.height - 1}, {123, 45}})
      EXPECT_EQ(content.pixel(x, y), frame.pixel(c.left + x, c.top + y)) << x << "," << y;
  }
}

TEST_F(SourceFraming, AQuarterTurnIsCroppedInTheTurnedPicture) {
  const image::Image frame = gradient_frame(40, 20);
  // The display matrix of a recording held upright: (x, y) shows at (20 − y, x).
  const media::AffineTransform upright{0, 1, -1, 0, 20, 0};
  // Pixel (0, 0) covers x and y from 0 to 1. Under 20 − y and x it lands between 19 and 20 across
  // and 0 and 1 down, which is output pixel (19, 0).
  const auto whole = orient_and_crop(frame, upright, {0, 0, 1, 1}, {20, 40}, *pool_, nullptr).value();
  EXPECT_EQ(whole.pixel(19, 0), frame.pixel(0, 0));
  EXPECT_EQ(whole.pixel(0, 39), frame.pixel(39, 19));
  // The lower half of the turned picture.
  const auto half = orient_and_crop(frame, upright, {0, 0.5, 1, 0.5}, {20, 20}, *pool_, nullptr).value();
  // The lower half begins at row 20 of the turned picture, and turned row 20 is frame column 20.
  // Cropping before turning would show a different pixel here.
  EXPECT_EQ(half.pixel(19, 0), frame.pixel(20, 0));
}

TEST_F(SourceFraming, ZoomChoiceFollowsTheCameraTimeDuringAFreeze) {
  const auto follow = zoom("follow", 1000, 3000, 2, {0.5, 0.5}, true);
  const auto plain = zoom("plain", 0, 5000, 1.5);
  const auto late_follow = zoom("late", 2500, 3500, 2, {0.5, 0.5}, true);
  // A freeze 2,000..3,000 holds the camera at 2,000 ms.
  const auto hold = freeze("hold", 2000, 3000, 100);
  struct Case {
    const char* name;
    std::vector<models::VideoEditEffectDTO> effects;
    std::int64_t t;
    const char* zoom;  // nullptr: none
    bool follow;
  };
  // At 2,600 ms the camera stands at 2,000. The follow zoom from 1,000 already covers that moment
  // and applies; the late one starts at 2,500 and has to wait. The last zoom in the list is picked
  // first and only then tested for waiting, so a waiting follow zoom does not fall back to the
  // plain zoom before it.
  const Case cases[] = {
      {"no zoom", {hold}, 1500, nullptr, false},
      {"plain zoom", {plain}, 1500, "plain", false},
      {"follow zoom live", {follow}, 1500, "follow", true},
      {"follow zoom at the camera time wins", {plain, follow, hold}, 2600, "follow", true},
      {"a follow zoom that starts inside the freeze waits", {late_follow, hold}, 2600, nullptr, false},
      {"the last zoom waits, also over a plain one", {plain, late_follow, hold}, 2600, nullptr, false},
      {"a plain zoom listed last holds through the freeze", {late_follow, plain, hold}, 2600, "plain", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One clip and no interaction events give the plan nothing to follow, so the results depend on
    // the effects and the time alone.
    const CursorFollowPlan plan(std::vector{clip(0, 10000)}, c.effects, {0, 0, 1, 1},
                                std::vector<recording::InteractionEventDTO>{});
    const auto active = active_effects(c.effects, c.t);
    const FrameZoom chosen = frame_zoom(c.effects, active, plan, c.t);
    if (c.zoom == nullptr) {
      EXPECT_EQ(chosen.zoom, nullptr);
      EXPECT_EQ(chosen.transform, VideoZoomTransform{});
    } else {
      ASSERT_NE(chosen.zoom, nullptr);
      EXPECT_EQ(chosen.zoom->id, c.zoom);
    }
    EXPECT_EQ(chosen.follow, c.follow);
  }
}

TEST_F(SourceFraming, APlainZoomKeepsItsCentreInPlace) {
  const image::Image content = gradient_frame(200, 100);
  struct Case {
    models::NormalizedVideoPointDTO center;
    std::pair<std::int32_t, std::int32_t> shown_at_origin;  // the content pixel the top-left shows
  };
  // At scale 2 half of the content is visible, and the hidden half is split in proportion to the
  // centre. For (0.5, 0.5) the origin is 0.5 × (200 − 100) = 50 across and 0.5 × (100 − 50) = 25
  // down; for (1, 1) it is (100, 50).
  const Case cases[] = {{{0.5, 0.5}, {50, 25}}, {{0, 0}, {0, 0}}, {{1, 1}, {100, 50}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.center.x << "," << c.center.y);
    const auto z = zoom("z", 0, 3000, 2, c.center);
    // The framing holds a pointer to `z`, so `z` has to live until the zoom has been drawn.
    const FrameZoom framing{&z, false, {}};
    auto copy = image::Image::create(200, 100).value();
    // An identity resample serves as a copy: apply_zoom takes over the image it is given, while
    // `content` is still needed for the comparison.
    image::resample(content, copy, {}, copy.bounds(), image::Edge::transparent);
    const auto zoomed = apply_zoom(std::move(copy), framing, 1000, *pool_, nullptr).value();
    // Each content pixel covers 2 × 2; the top-left output pixel reads the
    // content pixel's quarter, which bilinear sampling keeps close to it.
    const Bgra got = zoomed.pixel(1, 1), want = content.pixel(c.shown_at_origin.first, c.shown_at_origin.second);
    EXPECT_NEAR(got.r, want.r, 1) << describe(got);
    EXPECT_NEAR(got.g, want.g, 1) << describe(got);
  }
}

TEST_F(SourceFraming, RedactionsChangeOnlyTheirRectangle) {
  const image::Image original = gradient_frame(200, 100);
  const models::NormalizedVideoRectDTO rect{0.4, 0.4, 0.2, 0.2};  // pixels 80..119 × 40..59
  struct Case {
    const char* name;
    models::RedactionVideoEffectDTO effect;
    Bgra (*expected_inside)(const image::Image& before, const image::Image& after);
  };
  const Case cases[] = {
      {"solid", redaction(models::VideoRedactionMode::solid, rect),
       [](const image::Image&, const image::Image&) { return Bgra{0, 0, 255, 255}; }},
      {"solid with alpha", redaction(models::VideoRedactionMode::solid, rect, 10, "#0000FF80"),
       [](const image::Image& before, const image::Image&) {
         // The last two digits, 80, are an alpha of 128 out of 255. Blue becomes 128 plus 127/255
         // of what was there, and green and red keep only their 127/255.
         const Bgra p = before.pixel(100, 50);
         return Bgra{std::uint8_t(128 + p.b * 127 / 255), std::uint8_t(p.g * 127 / 255), std::uint8_t(p.r * 127 / 255), 255};
       }},
      // Mosaic cells of 10 aligned on the centre (100, 50): the pixel (100, 50)
      // starts a cell and takes the mean of its 10 × 10 pixels.
      {"mosaic", redaction(models::VideoRedactionMode::mosaic, rect, 10),
       [](const image::Image& before, const image::Image&) {
         // Adds up one column of the cell, which takes green to be equal across its columns;
         // adding 5 before dividing by 10 rounds to nearest. For red, the + 4 stands for a mean
         // offset of 4.5 over columns 0 to 9, if red rises by one per column, and the tolerance of
         // 1 covers the rest.
         int g = 0;
         for (int y = 50; y < 60; ++y) g += before.pixel(100, y).g;
         const Bgra p = before.pixel(100, 50);
         return Bgra{0, std::uint8_t((g + 5) / 10), std::uint8_t(p.r + 4), 255};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto img = gradient_frame(200, 100);
    ASSERT_TRUE(apply_redaction(img, c.effect, {200, 100}));
    const Bgra got = img.pixel(100, 50), want = c.expected_inside(original, img);
    EXPECT_NEAR(got.r, want.r, 1) << describe(got);
    EXPECT_NEAR(got.g, want.g, 1) << describe(got);
    if (c.effect.mode != models::VideoRedactionMode::mosaic) {
      EXPECT_NEAR(got.b, want.b, 1) << describe(got);
    }
    // These four points lie one pixel beyond the left, right, top and bottom edges and must be
    // untouched. Pixel (80, 40), the first one inside, must have changed, so a rectangle drawn too
    // small fails as well.
    for (const auto& [x, y] : {std::pair{79, 50}, {120, 50}, {100, 39}, {100, 60}})
      EXPECT_EQ(img.pixel(x, y), original.pixel(x, y)) << x << "," << y;
    EXPECT_NE(img.pixel(80, 40), original.pixel(80, 40));
  }
}

TEST_F(SourceFraming, ABlurAtThePictureEdgeShowsNoDarkFringe) {
  auto img = solid_frame(200, 100, {30, 160, 250, 255});
  // The rectangle covers pixels 0..59 × 0..49 and touches two picture edges. Blurring a uniform
  // colour must return exactly that colour; samples taken as black or transparent from beyond the
  // edge would darken it.
  ASSERT_TRUE(apply_redaction(img, redaction(models::VideoRedactionMode::blur, {0, 0, 0.3, 0.5}, 40), {200, 100}));
  for (const auto& [x, y] : {std::pair{0, 0}, {59, 49}, {30, 0}})
    EXPECT_EQ(img.pixel(x, y), (Bgra{30, 160, 250, 255})) << describe(img.pixel(x, y));
}

// Under a zoom only the content that the redactions and the zoom read is
// drawn: a frame whose other pixels hold anything else must come out the same.
TEST_F(SourceFraming, AZoomedFrameReadsOnlyTheContentItDraws) {
  const image::Image frame = gradient_frame(240, 160);
  const models::NormalizedVideoCropDTO crop{0.1, 0.1, 0.8, 0.75};
  // The crop is exactly 0.8 × 240 = 192 by 0.75 × 160 = 120 pixels, so no rounding or shortfall
  // enters the comparison.
  const SurfaceSize size{192, 120};
  using Mode = models::VideoRedactionMode;
  const auto centred = zoom("z", 0, 3000, 2);
  const auto corner = zoom("z", 0, 3000, 3, {1, 1});
  const auto follow = zoom("z", 0, 3000, 2, {0.5, 0.5}, true);
  struct Case {
    const char* name;
    FrameZoom framing;
    std::int64_t t;
    std::vector<models::RedactionVideoEffectDTO> redactions;
  };
  // The centred zoom shows content columns 48..143 and rows 30..89, and its mosaic, from about
  // column 19 to 57 and row 12 to 35, crosses the left and top limits. A mosaic or blur mixes
  // neighbouring pixels, so pixels outside the view can affect those inside it.
  const Case cases[] = {
      {"centred, a mosaic across the edge of the view", {&centred, false, {}}, 1000,
       {redaction(Mode::mosaic, {0.1, 0.1, 0.2, 0.2}, 12)}},
      {"a corner, a blur and a solid box outside the view", {&corner, false, {}}, 1000,
       {redaction(Mode::blur, {0.55, 0.5, 0.2, 0.2}, 5), redaction(Mode::solid, {0.7, 0.3, 0.1, 0.1})}},
      {"while the zoom ramps in", {&centred, false, {}}, 120, {redaction(Mode::mosaic, {0.6, 0.6, 0.3, 0.3}, 7)}},
      {"a follow zoom off the centre", {&follow, true, {2.5, -0.2, -1.1}}, 1000,
       {redaction(Mode::blur, {0.3, 0.4, 0.1, 0.1}, 3), redaction(Mode::mosaic, {0.35, 0.45, 0.2, 0.1}, 9)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<models::VideoEditEffectDTO> effects(c.redactions.begin(), c.redactions.end());
    std::vector<const models::VideoEditEffectDTO*> active;
    // The addresses are taken once `effects` is complete; adding to that vector later could move
    // its elements and leave these pointers dangling.
    for (const auto& e : effects) active.push_back(&e);
    // Takes the content by value because the redactions write into it. The check inside is an
    // EXPECT since ASSERT macros return without a value, which a lambda that returns an image does
    // not allow.
    const auto draw = [&](image::Image content) {
      for (const auto& r : c.redactions) EXPECT_TRUE(apply_redaction(content, r, size));
      auto out = image::Image::create(size.width, size.height).value();
      zoom_into(content, c.framing, c.t, out, nullptr);
      return out;
    };
    const auto whole = draw(orient_and_crop(frame, {}, crop, size, *pool_, nullptr).value());
    // The magenta fill marks content that was not redrawn. If drawing reads a pixel outside the
    // reported area, the colour shows up as a difference.
    auto stale = solid_frame(size.width, size.height, {255, 0, 255, 255});
    const image::PixelRect read = content_read(c.framing, c.t, size, active);
    // Without this check, reporting the whole content as read would pass the comparison while
    // saving nothing. The products are formed in 64 bits.
    EXPECT_LT(std::int64_t(read.width) * read.height, std::int64_t(size.width) * size.height);
    orient_and_crop_into(frame, {}, crop, stale, nullptr, read);
    EXPECT_TRUE(image::testing::same_pixels(draw(std::move(stale)), whole));
  }
}

TEST(InteractionVariants, TheContentAndTheCanvasEachDrawTheirShare) {
  models::InteractionVideoEffectDTO all;
  all.visible = all.cursor_visible = all.click_visible = all.dwell_visible = all.shortcut_visible = true;
  auto content_only = all;
  // Shortcuts are the only part the content gives up when the second argument is true; the cursor,
  // clicks and dwell stay with it.
  content_only.shortcut_visible = false;
  EXPECT_EQ(content_interaction(all, false), all);
  EXPECT_EQ(content_interaction(all, true), content_only);
}

}  // namespace
}  // namespace velmora::native::video_edit
