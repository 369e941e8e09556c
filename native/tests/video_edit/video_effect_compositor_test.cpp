/*
 * Composes single frames from a small instruction and checks chosen pixels, hashes or changed
 * areas of the result. A rig keeps the compositor, the instruction and the screen image together;
 * a test edits the instruction, then asks for a frame at a time in milliseconds. The render size
 * in the instruction and the size of the render context have to agree, so tests that add a canvas
 * set both. Flat colours tell the layers apart: red for the screen or a redaction, green for the
 * canvas, blue for the camera or a text box.
 */
#include "video_edit/video_effect_compositor.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "image/synthetic_frames.h"
#include "video_edit/effect_fixtures.h"

namespace velmora::native::video_edit {
namespace {

using testing::freeze;
using testing::text;
using testing::zoom;
using image::Bgra;
using image::testing::checker_frame;
using image::testing::describe;
using image::testing::frame_hash;
using image::testing::gradient_frame;
using image::testing::solid_frame;
using recording::MediaTime;

constexpr std::int32_t kScreen = 1;
constexpr std::int32_t kCamera = 2;
// Channels are listed blue, green, red, alpha, so red has its 255 in third place.
constexpr Bgra kRed{0, 0, 255, 255};
constexpr Bgra kGreen{0, 255, 0, 255};
constexpr Bgra kBlue{255, 0, 0, 255};

// The start time keeps its default; the end is exclusive, as for the other effects, so tests ask
// for times before it.
models::RedactionVideoEffectDTO solid_redaction(models::NormalizedVideoRectDTO rect, std::int64_t end = 3000) {
  models::RedactionVideoEffectDTO r;
  r.id = "redaction";
  r.end_ms = end;
  r.mode = models::VideoRedactionMode::solid;
  r.rect = rect;
  r.strength = 10;
  r.color = "#FF0000";
  return r;
}

models::VideoEditClipDTO clip(std::int64_t start, std::int64_t end) {
  models::VideoEditClipDTO c;
  c.source_start_ms = start;
  c.source_end_ms = end;
  c.rate = 1;
  return c;
}

// Padding is a fraction of the shorter side: 0.25 on 400 × 200 leaves 50 px on each side. The
// content is then fitted into the remaining 300 × 100 and centred.
models::VideoOutputVersionDTO green_canvas(std::int64_t w, std::int64_t h, double padding) {
  models::VideoOutputVersionDTO o;
  o.id = "o";
  o.name = "O";
  o.canvas.width_pixels = w;
  o.canvas.height_pixels = h;
  o.canvas.padding = padding;
  o.canvas.background.kind = models::VideoCanvasBackgroundKindDTO::solid;
  o.canvas.background.color = "#00FF00";
  return o;
}

// One instruction over a screen of w × h without a canvas, and a compositor
// whose render context hands out frames of the render size.
struct Rig {
  // Without an output the content fills the frame, so the content size, the render size and the
  // buffer all start out equal to the screen image.
  Rig(std::int32_t w, std::int32_t h, unsigned threads = 1) : compositor(threads), screen(checker_frame(w, h)) {
    in.source_track_id = kScreen;
    in.required_source_track_ids = {kScreen};
    in.content_render_size = {double(w), double(h)};
    in.render_size = {double(w), double(h)};
    render_at(w, h);
  }

  // Changes the buffer size alone. A test that wants a drawable frame must set in.render_size to
  // the same numbers.
  void render_at(std::int32_t w, std::int32_t h) {
    compositor.render_context_changed(std::make_shared<VideoCompositionRenderContext>(w, h));
  }

  // The request points at the rig's own instruction and screen and is built anew on each call, so
  // edits made between two frames take effect in the next one. A timescale of 1000 keeps the
  // milliseconds exact. A null camera leaves its track out of the source frames altogether.
  std::expected<image::Image, VideoEffectCompositorError> frame(std::int64_t ms, const image::Image* camera = nullptr) const {
    VideoCompositionRequest request{&in, MediaTime::make(ms, 1000), {{kScreen, &screen}}};
    if (camera) request.source_frames[kCamera] = camera;
    return compositor.start_request(request);
  }

  // A failed frame is recorded as a test failure and replaced by a 1 × 1 image, so that no error
  // value is dereferenced.
  image::Image frame_ok(std::int64_t ms, const image::Image* camera = nullptr) const {
    auto f = frame(ms, camera);
    EXPECT_TRUE(f.has_value());
    return f ? std::move(*f) : image::Image::create(1, 1).value();
  }

  VideoEffectCompositor compositor;
  VideoEffectCompositionInstruction in;
  image::Image screen;
};

TEST(VideoEffectCompositor, ASolidRedactionCoversItsRectangleOnly) {
  Rig rig(1280, 720);
  // On 1280 × 720 this covers x 512..767 and y 288..431, so x = 511 below is the last column that
  // keeps the screen's pixels.
  rig.in.effects = {solid_redaction({0.4, 0.4, 0.2, 0.2})};
  const auto out = rig.frame_ok(0);
  EXPECT_EQ(out.pixel(640, 360), kRed) << describe(out.pixel(640, 360));
  EXPECT_EQ(out.pixel(50, 50), rig.screen.pixel(50, 50));
  EXPECT_EQ(out.pixel(511, 360), rig.screen.pixel(511, 360));
}

TEST(VideoEffectCompositor, RedactionsMoveAndScaleWithEveryZoom) {
  const auto plain = zoom("z", 0, 3000, 2, {0.5, 0.5});
  const auto follow = zoom("z", 0, 3000, 2, {0.5, 0.5}, true);
  // The pointer rests at (0.8, 0.3), right of and above the zoom's centre, so a following view has
  // a reason to pan while the plain one has none.
  std::vector<recording::InteractionEventDTO> pointer;
  for (std::int64_t t = 0; t <= 3000; t += 50)
    pointer.push_back({recording::InteractionCursorEvent{t, 0.8, 0.3, recording::InteractionCoordinateSpace::captureTopLeft, {}}});
  struct Case {
    const char* name;
    models::ZoomVideoEffectDTO zoom;
  };
  for (const auto& c : {Case{"plain", plain}, Case{"follow", follow}}) {
    SCOPED_TRACE(c.name);
    Rig rig(1280, 720);
    rig.in.effects = {c.zoom, solid_redaction({0.4, 0.4, 0.2, 0.2})};
    rig.in.follow_plan = CursorFollowPlan(std::vector{clip(0, 10000)}, rig.in.effects, {0, 0, 1, 1}, pointer);
    // Where the zoom shows the redacted content's pixels 512..767 × 288..431.
    const VideoZoomTransform m = rig.in.follow_plan.transform(&c.zoom, 1000);
    ASSERT_EQ(m.scale, 2);
    if (c.zoom.follow_cursor) {
      ASSERT_NE(m.x, -0.5);  // the view has panned towards the pointer
    } else {
      ASSERT_EQ(m.x, -0.5);
    }
    // A content position p lands at p × scale + offset × frame size. For the plain zoom, 512 × 2 −
    // 0.5 × 1280 = 384 and 768 × 2 − 640 = 896. The second value of each pair is the first column
    // or row past the box.
    const int x0 = int(std::lround(512 * m.scale + m.x * 1280)), x1 = int(std::lround(768 * m.scale + m.x * 1280));
    const int y0 = int(std::lround(288 * m.scale + m.y * 720)), y1 = int(std::lround(432 * m.scale + m.y * 720));
    if (!c.zoom.follow_cursor) {
      EXPECT_EQ(std::tuple(x0, x1, y0, y1), std::tuple(384, 896, 216, 504));
    }
    const auto out = rig.frame_ok(1000);
    // A panned view can push part of the box off the frame. Points out there count as red, since
    // no pixel exists to disprove it.
    const auto red = [&](int x, int y) { return x < 0 || y < 0 || x >= 1280 || y >= 720 || out.pixel(x, y) == kRed; };
    // The outermost rows and columns of the box blend with their neighbours
    // in the magnification; one pixel in, the box is solid, and one pixel out
    // the content shows.
    for (const auto& [x, y] : {std::pair{x0 + 1, y0 + 1}, {x1 - 2, y1 - 2}, {(x0 + x1) / 2, (y0 + y1) / 2}})
      EXPECT_TRUE(red(x, y)) << x << "," << y << " " << describe(out.pixel(std::clamp(x, 0, 1279), std::clamp(y, 0, 719)));
    // The other half of the check: a redaction that grew too large would pass the inner points but
    // fail just outside the edges. Points beyond the frame are skipped.
    for (const auto& [x, y] : {std::pair{x0 - 1, (y0 + y1) / 2}, {x1, (y0 + y1) / 2}, {(x0 + x1) / 2, y0 - 1}, {(x0 + x1) / 2, y1}}) {
      if (x >= 0 && y >= 0 && x < 1280 && y < 720) {
        EXPECT_NE(out.pixel(x, y), kRed) << x << "," << y;
      }
    }
    if (!c.zoom.follow_cursor) {
      // This point lies outside the unmagnified box, which starts at x = 512, but inside the
      // magnified one. A redaction left behind by the zoom would miss it.
      EXPECT_EQ(out.pixel(420, 240), kRed);
    }
  }
}

TEST(VideoEffectCompositor, AFreezeHoldsItsImageAndFallsBackToTheLiveFrame) {
  Rig rig(320, 180);
  rig.in.effects = {freeze("f", 500, 1500, 0)};
  // Freeze images are looked up by the freeze's source time, here 0, and not by its id or its
  // start.
  rig.in.freeze_frames.emplace(0, gradient_frame(320, 180));
  const auto held = frame_hash(gradient_frame(320, 180));
  // The freeze holds from 500 up to but not including 1500, so 1499 is still frozen while 1500 and
  // 499 show the live screen.
  for (const std::int64_t t : {500, 1000, 1499}) EXPECT_EQ(frame_hash(rig.frame_ok(t)), held) << t;
  const auto live = frame_hash(rig.screen);
  EXPECT_EQ(frame_hash(rig.frame_ok(1500)), live);
  EXPECT_EQ(frame_hash(rig.frame_ok(499)), live);
  // Without an image for its source time an active freeze is no error; the live screen is shown in
  // its place.
  rig.in.freeze_frames.clear();
  EXPECT_EQ(frame_hash(rig.frame_ok(1000)), live);
}

TEST(VideoEffectCompositor, AHiddenTextDrawsNothing) {
  Rig rig(320, 180);
  // The frame without effects is the reference: a hidden text has to match it hash for hash. The
  // visible text then shows that the hash would have noticed a drawing.
  const auto bare = frame_hash(rig.frame_ok(100));
  auto words = text("t", {0.1, 0.1, 0.5, 0.3}, "Hello");
  words.visible = false;
  rig.in.effects = {words};
  EXPECT_EQ(frame_hash(rig.frame_ok(100)), bare);
  words.visible = true;
  rig.in.effects = {words};
  EXPECT_NE(frame_hash(rig.frame_ok(100)), bare);
}

TEST(VideoEffectCompositor, RequestsThatCannotBeDrawnFailWithMissingFrame) {
  struct Case {
    const char* name;
    // Breaks one thing in an otherwise drawable rig and request. The lambdas capture nothing,
    // which lets them convert to a plain function pointer.
    void (*spoil)(Rig&, VideoCompositionRequest&);
  };
  const Case cases[] = {
      {"no instruction", [](Rig&, VideoCompositionRequest& r) { r.instruction = nullptr; }},
      {"no screen frame", [](Rig&, VideoCompositionRequest& r) { r.source_frames.clear(); }},
      {"no screen frame inside a freeze",
       [](Rig& rig, VideoCompositionRequest& r) {
         // The held image covers the requested time, yet a freeze does not lift the need for the
         // screen frame.
         rig.in.effects = {freeze("f", 0, 5000, 0)};
         rig.in.freeze_frames.emplace(0, gradient_frame(64, 36));
         r.source_frames.clear();
       }},
      {"no render context", [](Rig& rig, VideoCompositionRequest&) { rig.compositor.render_context_changed(nullptr); }},
      {"no output buffer", [](Rig& rig, VideoCompositionRequest&) { rig.render_at(0, 0); }},
      {"a buffer of another size", [](Rig& rig, VideoCompositionRequest&) { rig.render_at(64, 35); }},
      {"a time that is not a number", [](Rig&, VideoCompositionRequest& r) { r.composition_time = MediaTime::indefinite(); }},
      {"a time beyond 64 bits of milliseconds",
       [](Rig&, VideoCompositionRequest& r) { r.composition_time = MediaTime::make(std::numeric_limits<std::int64_t>::max(), 1); }},
      {"a content size that is not finite",
       [](Rig& rig, VideoCompositionRequest&) { rig.in.content_render_size.width = std::nan(""); }},
      {"an infinite render size",
       [](Rig& rig, VideoCompositionRequest&) { rig.in.render_size.height = std::numeric_limits<double>::infinity(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh rig for each case keeps one case's damage out of the next, so each failure has a
    // single cause.
    Rig rig(64, 36);
    VideoCompositionRequest request{&rig.in, MediaTime::make(100, 1000), {{kScreen, &rig.screen}}};
    c.spoil(rig, request);
    EXPECT_EQ(rig.compositor.start_request(request), std::unexpected(VideoEffectCompositorError::missingFrame));
  }
}

// 10005/10000 s is 1000.5 ms and gives 1001, while −0.5 ms gives −1 and not 0. Thirtieths of a
// second show the ordinary case: 33.33 goes to 33 and 66.67 to 67.
TEST(FrameTime, RoundsMillisecondsHalfAwayFromZero) {
  const std::pair<MediaTime, std::int64_t> cases[] = {
      {MediaTime::make(10005, 10000), 1001}, {MediaTime::make(4, 10000), 0}, {MediaTime::make(-5, 10000), -1},
      {MediaTime::make(1, 30), 33},          {MediaTime::make(2, 30), 67},
  };
  for (const auto& [time, ms] : cases) EXPECT_EQ(frame_time_ms(time), ms) << time.value << "/" << time.timescale;
}

TEST(VideoEffectCompositor, TheCameraFollowsItsAnchor) {
  const image::Image camera = solid_frame(160, 120, kBlue);
  models::VideoCameraLayerDTO layer;
  layer.visible = true;
  // A quarter of whatever the camera is anchored to: 80 × 45 px without a canvas, about 44 × 25 px
  // from (111, 50) on the content, and 100 × 50 px from the corner on the canvas.
  layer.rect = {0, 0, 0.25, 0.25};
  layer.shape = models::VideoCameraShapeDTO::rectangle;
  struct Case {
    const char* name;
    std::optional<models::VideoLayerAnchorDTO> anchor;  // none: no canvas
    bool visible;
    // A negative x means that no blue is expected, and the positive check is skipped.
    std::pair<int, int> blue_at;
    std::pair<int, int> not_blue_at;
    bool camera_frame = true;  // false: the camera recording gave no frame for this one
  };
  // Canvas 400 × 200, padding 50: the 320 × 180 content spans x 111..288, y 50..149.
  const Case cases[] = {
      {"no canvas", std::nullopt, true, {70, 40}, {90, 50}},
      {"on the content", models::VideoLayerAnchorDTO::content, true, {115, 55}, {5, 5}},
      {"on the canvas", models::VideoLayerAnchorDTO::canvas, true, {5, 5}, {115, 55}},
      {"hidden", models::VideoLayerAnchorDTO::canvas, false, {-1, -1}, {5, 5}},
      {"no camera frame, on the content", models::VideoLayerAnchorDTO::content, true, {-1, -1}, {115, 55}, false},
      {"no camera frame, without a canvas", std::nullopt, true, {-1, -1}, {70, 40}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(320, 180);
    rig.screen = solid_frame(320, 180, kRed);
    rig.in.camera_track_id = kCamera;
    // The camera is listed as required even in the cases that give no frame for it.
    rig.in.required_source_track_ids.push_back(kCamera);
    rig.in.camera = layer;
    rig.in.camera->visible = c.visible;
    if (c.anchor) {
      rig.in.output = green_canvas(400, 200, 0.25);
      rig.in.output->camera_anchor = *c.anchor;
      rig.in.render_size = {400, 200};
      rig.render_at(400, 200);
    }
    // frame_ok also demands success here: a missing camera frame leaves the camera out, whereas a
    // missing screen frame fails the request.
    const auto out = rig.frame_ok(0, c.camera_frame ? &camera : nullptr);
    if (c.blue_at.first >= 0) {
      EXPECT_EQ(out.pixel(c.blue_at.first, c.blue_at.second), kBlue);
    }
    // Each point is one the camera would cover under the other anchor or if it were drawn after
    // all, except (90, 50), which lies just past its 80 × 45 px.
    EXPECT_NE(out.pixel(c.not_blue_at.first, c.not_blue_at.second), kBlue);
  }
}

TEST(VideoEffectCompositor, TextsAnchoredToTheCanvasAreDrawnOverIt) {
  Rig rig(320, 180);
  rig.screen = solid_frame(320, 180, kRed);
  rig.in.output = green_canvas(400, 200, 0.25);
  rig.in.render_size = {400, 200};
  rig.render_at(400, 200);
  // A text box filling the top-left corner, in blue.
  auto words = text("t", {0, 0, 0.2, 0.2}, "A", "#FFFFFF", "#0000FF");
  // The same box of 0.2 × 0.2 is 80 × 40 px in the corner of the canvas, but about 35 × 20 px from
  // (111, 50) once it is anchored to the content.
  words.anchor = models::VideoLayerAnchorDTO::canvas;
  rig.in.effects = {words};
  const auto on_canvas = rig.frame_ok(0);
  // The sampled points sit close to the box corner, where the background shows and no glyph
  // reaches.
  EXPECT_EQ(on_canvas.pixel(2, 2), kBlue);
  EXPECT_EQ(on_canvas.pixel(115, 55), kRed);
  words.anchor = models::VideoLayerAnchorDTO::content;
  rig.in.effects = {words};
  const auto on_content = rig.frame_ok(0);
  EXPECT_EQ(on_content.pixel(2, 2), kGreen);
  EXPECT_EQ(on_content.pixel(113, 52), kBlue);
}

// The pixels that differ between two frames, as their bounding box.
image::PixelRect changed(const image::Image& a, const image::Image& b) {
  // Starts empty and grows by one pixel at a time, so identical frames give an empty box. Both
  // images must have the same size, since the loops follow the first one.
  image::PixelRect box;
  for (std::int32_t y = 0; y < a.height(); ++y)
    for (std::int32_t x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) box = box.united({x, y, 1, 1});
  return box;
}

TEST(VideoEffectCompositor, ShortcutBadgesAnchoredToTheCanvasLeaveTheContent) {
  models::InteractionVideoEffectDTO badges;
  badges.id = "i";
  badges.start_ms = 0;
  badges.end_ms = 2000;
  // Both flags are set: one for the effect as a whole, one for its shortcut badges.
  badges.visible = badges.shortcut_visible = true;
  badges.dwell_threshold_ms = 1000;
  const std::vector<recording::InteractionEventDTO> events{{recording::InteractionShortcutEvent{0, {"Control", "S"}}}};
  // The content spans x 111..288, y 50..149 of the 400 × 200 canvas.
  const image::PixelRect content{111, 50, 178, 100};
  for (const auto anchor : {models::VideoLayerAnchorDTO::content, models::VideoLayerAnchorDTO::canvas}) {
    SCOPED_TRACE(models::text_of(anchor));
    Rig rig(320, 180);
    rig.screen = solid_frame(320, 180, kRed);
    rig.in.output = green_canvas(400, 200, 0.25);
    rig.in.output->shortcut_anchor = anchor;
    rig.in.render_size = {400, 200};
    rig.render_at(400, 200);
    // Taken before the interaction is added, so the difference from a later frame is the badge and
    // nothing else.
    const auto bare = rig.frame_ok(100);
    rig.in.interaction = badges;
    rig.in.interaction_index = InteractionEventIndex(events);
    const image::PixelRect drawn = changed(bare, rig.frame_ok(100));
    ASSERT_FALSE(drawn.empty());
    if (anchor == models::VideoLayerAnchorDTO::content) {
      // An intersection equal to the box itself means that the badge lies wholly within the
      // content. For the canvas the check is weaker: some part of the badge has to lie outside.
      EXPECT_EQ(drawn.intersected(content), drawn);
    } else {
      EXPECT_NE(drawn.intersected(content), drawn);
    }
    // Drawn from the effect's start, gone at its end.
    EXPECT_FALSE(changed(bare, rig.frame_ok(0)).empty());
    // At 2000 the frame is compared with and without the effect. The event index stays in place,
    // so the effect's exclusive end is what has to stop the drawing.
    rig.in.interaction.reset();
    const auto after = rig.frame_ok(2000);
    rig.in.interaction = badges;
    EXPECT_TRUE(changed(after, rig.frame_ok(2000)).empty());
  }
}

TEST(VideoEffectCompositor, FramesComposedAtOnceMatchFramesComposedOneByOne) {
  // The compositor gets three threads of its own, on top of the four that call it below.
  Rig rig(640, 360, 3);
  models::RedactionVideoEffectDTO mosaic = solid_redaction({0.2, 0.2, 0.3, 0.3}, 4000);
  mosaic.mode = models::VideoRedactionMode::mosaic;
  auto words = text("t", {0.5, 0.6, 0.4, 0.2}, "Frames", "#FFFFFF", "#000000AA");
  words.end_ms = 4000;
  // A zoom, a mosaic, a text, rounded corners and a shadow run together, so the comparison reaches
  // many drawing steps at once. All three effects last beyond the final frame at 11 × 150 = 1650
  // ms.
  rig.in.effects = {zoom("z", 0, 4000, 1.8, {0.3, 0.6}), mosaic, words};
  rig.in.output = green_canvas(800, 450, 0.05);
  rig.in.output->canvas.corner_radius = 0.05;
  rig.in.output->canvas.shadow = true;
  rig.in.render_size = {800, 450};
  rig.render_at(800, 450);
  std::vector<std::uint64_t> serial;
  for (int i = 0; i < 12; ++i) serial.push_back(frame_hash(rig.frame_ok(i * 150)));
  std::vector<std::uint64_t> parallel(serial.size());
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&, k] {
      // Thread k takes frames k, k + 4 and k + 8, so no two threads write the same element. The
      // rig is shared and must not be edited until they have joined.
      for (std::size_t i = std::size_t(k); i < parallel.size(); i += 4) parallel[i] = frame_hash(rig.frame_ok(std::int64_t(i) * 150));
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(parallel, serial);
  // Guards against an empty proof: the zoom is at 1 in the first frame and fully in by the last,
  // so equal hashes would mean that the effects were not drawn.
  EXPECT_NE(serial.front(), serial.back());
}

}  // namespace
}  // namespace velmora::native::video_edit
