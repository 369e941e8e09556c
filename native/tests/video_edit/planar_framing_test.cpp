// Frames drawn on 4:2:0 planes against the compositor's BGRA frames turned
// into 4:2:0: the two ways of drawing an edit must agree.

#include "video_edit/planar_framing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "image/yuv420.h"
#include "video_edit/effect_fixtures.h"

namespace velmora::native::video_edit {
namespace {

using testing::freeze;
using testing::text;
using testing::zoom;
using recording::MediaTime;

// The track id of the screen recording, the only source the frames here are drawn from.
constexpr std::int32_t kScreen = 1;

// Planes with strides wider than their rows.
struct Planes {
  // Chroma sizes are halved and rounded up, so an odd width or height still has a sample for its
  // last column or row.
  std::int32_t w, h, cw, ch;
  std::vector<std::uint8_t> bytes;
  Planes(std::int32_t width, std::int32_t height)
      : w(width), h(height), cw((width + 1) / 2), ch((height + 1) / 2),
        bytes(std::size_t(w + 5) * std::size_t(h) + 2 * std::size_t(cw + 3) * std::size_t(ch), 1) {}
  // Views into the one buffer, laid out as luma, Cb, Cr, and valid only while this object lives.
  // The padding of 5 and 3 bytes a row exposes code that takes the width for the stride. At 160 ×
  // 96 luma takes 165 × 96 = 15840 bytes, and Cb starts there.
  image::Yuv420Surface surface() {
    std::uint8_t* p = bytes.data();
    std::uint8_t* cb = p + std::size_t(w + 5) * std::size_t(h);
    std::uint8_t* cr = cb + std::size_t(cw + 3) * std::size_t(ch);
    return {{p, w + 5, w, h}, {cb, cw + 3, cw, ch}, {cr, cw + 3, cw, ch}};
  }
  // The same three planes without their sizes, in the form to_yuv420 writes to.
  image::Yuv420Planes targets() {
    const auto s = surface();
    return {s.y.data, s.y.stride, s.cb.data, s.cb.stride, s.cr.data, s.cr.stride};
  }
};

// An opaque picture of waves, smooth enough for 4:2:0 to hold it, in 2 × 2
// blocks of one colour as a decoded 4:2:0 frame reaches BGRA; within a mosaic
// cell it changes by far more than the rounding allowed below.
image::Image source_picture(std::int32_t w, std::int32_t h) {
  image::Image img = image::Image::create(w, h).value();
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      // Clearing the lowest bit makes neighbours share a colour: columns 4 and 5 both use 4.
      const double bx = x & ~1, by = y & ~1;
      std::uint8_t* p = img.row(y) + std::size_t(x) * 4;
      // 128 ± 100 stays within 28 to 228, so no value needs clamping to fit a byte.
      p[0] = std::uint8_t(std::lround(128 + 100 * std::sin((bx + by) / 7)));
      p[1] = std::uint8_t(std::lround(128 + 100 * std::cos(by / 5)));
      p[2] = std::uint8_t(std::lround(128 + 100 * std::sin(bx / 6)));
      p[3] = 255;
    }
  return img;
}

models::RedactionVideoEffectDTO redaction(models::VideoRedactionMode mode, models::NormalizedVideoRectDTO rect,
                                          double strength, std::string color = "#000000") {
  models::RedactionVideoEffectDTO r;
  r.id = "r";
  r.end_ms = 1000;
  r.mode = mode;
  r.rect = rect;
  r.strength = strength;
  r.color = std::move(color);
  return r;
}

// A plain frame that can be drawn on planes: one track, and content as large as the frame. Tests
// add a crop, a transform or effects to it.
VideoEffectCompositionInstruction instruction(std::int32_t w, std::int32_t h) {
  VideoEffectCompositionInstruction in;
  in.source_track_id = kScreen;
  in.required_source_track_ids = {kScreen};
  in.content_render_size = {double(w), double(h)};
  in.render_size = {double(w), double(h)};
  return in;
}

// The largest luma and the mean chroma difference of two pictures.
struct Difference {
  int luma = 0;
  double chroma = 0;
};

// Both pictures must have the same size, since the loops run over a's size and read b at the same
// places. Row padding isn't compared.
Difference difference(Planes& a, Planes& b) {
  const auto sa = a.surface(), sb = b.surface();
  Difference d;
  for (std::int32_t y = 0; y < a.h; ++y)
    for (std::int32_t x = 0; x < a.w; ++x) d.luma = std::max(d.luma, std::abs(sa.y.row(y)[x] - sb.y.row(y)[x]));
  double sum = 0;
  for (std::int32_t y = 0; y < a.ch; ++y)
    for (std::int32_t x = 0; x < a.cw; ++x)
      sum += std::abs(sa.cb.row(y)[x] - sb.cb.row(y)[x]) + std::abs(sa.cr.row(y)[x] - sb.cr.row(y)[x]);
  // The sum covers two chroma planes, hence twice the number of samples.
  d.chroma = sum / (2.0 * a.cw * a.ch);
  return d;
}

TEST(PlanarFraming, FramesMatchTheCompositorsTurnedInto420) {
  using Mode = models::VideoRedactionMode;
  struct Case {
    const char* name;
    std::vector<models::VideoEditEffectDTO> effects;
    std::int64_t t;
    models::NormalizedVideoCropDTO crop{0, 0, 1, 1};
    media::AffineTransform transform{};
  };
  // The cases mix crops, zooms, a mirror and redactions, because a redaction's edges must land in
  // the same place once cropped and scaled. The transform {-1, 0, 0, 1, 160, 0} takes x to 160 −
  // x, which mirrors the 160-wide source. The alpha 80 in #0000FF80 is 128 of 255, about half.
  const Case cases[] = {
      {"nothing", {}, 0},
      {"a crop on an odd row", {}, 0, {0.25, 0.25, 0.5, 0.5}},
      {"zoom 2", {zoom("z", 0, 1000, 2)}, 500},
      {"zoom ramping in", {zoom("z", 0, 1000, 2, {0.3, 0.6})}, 90},
      {"zoom out to black edges", {zoom("z", 0, 1000, 0.75)}, 500},
      {"mosaic under a zoom", {zoom("z", 0, 1000, 2, {0.3, 0.3}), redaction(Mode::mosaic, {0.1, 0.1, 0.2, 0.2}, 16)}, 500},
      {"mosaic on odd edges", {redaction(Mode::mosaic, {0.13, 0.27, 0.31, 0.22}, 7)}, 0},
      {"mosaic in a crop", {redaction(Mode::mosaic, {0.2, 0.1, 0.5, 0.5}, 6)}, 0, {0.1, 0.15, 0.8, 0.7}},
      {"mirrored under a zoom", {zoom("z", 0, 1000, 1.25, {0.4, 0.5})}, 500, {0.1, 0, 0.8, 1}, {-1, 0, 0, 1, 160, 0}},
      {"half-transparent solid under a zoom",
       {zoom("z", 0, 1000, 1.5), redaction(Mode::solid, {0.3, 0.35, 0.3, 0.3}, 0, "#0000FF80")}, 500},
  };
  const image::Image source = source_picture(160, 96);
  Planes source_planes(160, 96);
  // Both ways of drawing start from the same picture: the compositor reads the BGRA image, the
  // planar code its 4:2:0 form.
  image::to_yuv420(source, source_planes.targets());
  image::BandPool bands(3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto content = surface_size({c.crop.width * 160, c.crop.height * 96}).value();
    // Rounded down to even sizes, so that each chroma sample covers a full 2 × 2 block; a height
    // of 67 would become 66.
    const std::int32_t w = content.width & ~1, h = content.height & ~1;
    VideoEffectCompositionInstruction in = instruction(w, h);
    in.crop = c.crop;
    in.preferred_transform = c.transform;
    in.effects = c.effects;
    // Checked first, as the comparison only has meaning for instructions that the planar code
    // accepts.
    ASSERT_TRUE(draws_on_planes(in));

    VideoEffectCompositor compositor;
    compositor.render_context_changed(std::make_shared<VideoCompositionRenderContext>(w, h));
    // With a timescale of 1000, c.t is in milliseconds.
    const auto drawn = compositor.start_request({&in, MediaTime::make(c.t, 1000), {{kScreen, &source}}});
    ASSERT_TRUE(drawn.has_value());
    Planes want(w, h);
    image::to_yuv420(*drawn, want.targets());

    // Kept for both passes below, so the second also shows that what the first left in it does no
    // harm.
    PlanarScratch scratch;
    // Draws once without a pool and once in bands; both must match the same wanted frame.
    for (image::BandPool* pool : {static_cast<image::BandPool*>(nullptr), &bands}) {
      // New planes for each pass, so the second can't succeed on pixels that the first drew.
      Planes got(w, h);
      ASSERT_TRUE(compose_on_planes(in, MediaTime::make(c.t, 1000), source_planes.surface(), got.surface(), scratch, pool));
      const Difference d = difference(got, want);
      // Luma is drawn as the compositor draws; chroma, at half the
      // resolution, differs where a mosaic cell's or a box's edge splits a
      // 2 × 2 block.
      EXPECT_LE(d.luma, 2);
      EXPECT_LE(d.chroma, 2.0);
    }
  }
}

TEST(PlanarFraming, OnlyCropsZoomsAndMosaicOrSolidRedactionsDrawOnPlanes) {
  using Mode = models::VideoRedactionMode;
  struct Case {
    const char* name;
    std::function<void(VideoEffectCompositionInstruction&)> change;
    bool planar;
  };
  // Only the decision is tested, nothing is drawn. A mirror is accepted but a quarter turn is not,
  // and a single effect of an unsupported kind, such as a blur, is enough to refuse the frame.
  const Case cases[] = {
      {"zoom and redactions",
       [](auto& in) { in.effects = {zoom("z", 0, 10, 2), redaction(Mode::mosaic, {0, 0, 1, 1}, 4), redaction(Mode::solid, {0, 0, 1, 1}, 0)}; },
       true},
      {"a mirrored source", [](auto& in) { in.preferred_transform = {-1, 0, 0, 1, 160, 0}; }, true},
      {"a turned source", [](auto& in) { in.preferred_transform = {0, 1, -1, 0, 96, 0}; }, false},
      {"a blur", [](auto& in) { in.effects = {redaction(Mode::blur, {0, 0, 1, 1}, 4)}; }, false},
      {"a freeze", [](auto& in) { in.effects = {freeze("f", 0, 10, 5)}; }, false},
      {"a text", [](auto& in) { in.effects = {text("t", {0, 0, 1, 1}, "x")}; }, false},
      {"a canvas", [](auto& in) { in.output = models::VideoOutputVersionDTO{}; }, false},
      {"content smaller than the frame", [](auto& in) { in.content_render_size = {80, 96}; }, false},
      {"a camera", [](auto& in) {
         // The camera is listed as a required track and also named as the camera track.
         in.required_source_track_ids = {kScreen, 2};
         in.camera_track_id = 2;
       }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from an instruction that is accepted as it stands, so a refusal comes from the case's
    // change.
    VideoEffectCompositionInstruction in = instruction(160, 96);
    c.change(in);
    EXPECT_EQ(draws_on_planes(in), c.planar);
  }
}

}  // namespace
}  // namespace velmora::native::video_edit
