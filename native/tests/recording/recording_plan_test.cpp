/*
 * Checks the arithmetic that turns a validated request into recording settings: output size, bit
 * rate, the source and capture rectangles, and the stream configuration. Size and bit rate are
 * first tested alone with worked numbers, then seen again as parts of a whole plan. The stream
 * configuration is tested from a plan filled in by hand, so a fault in the planning step cannot
 * hide there.
 */
#include "recording/recording_plan.h"

#include <gtest/gtest.h>

namespace velmora::native::recording {
namespace {

using B = RecordingConfigurationBuilder;
using Scale = RecordingOutputScale;

TEST(RecordingPlan, OutputSizeStaysEvenAndInsideItsBox) {
  struct Case {
    std::int64_t w, h;
    Scale scale;
    OutputSize expected;
  };
  // The original scale rounds an odd side up, 1001 to 1002. The boxed scales shrink by the tighter
  // ratio and round down to even: 3024x1964 at 1080p gives 3024 * 1080 / 1964 = 1662.9, so 1662. A
  // side that would fall to zero is held at 2, as in 100000x3.
  const Case cases[] = {
      {3024, 1964, Scale::original, {3024, 1964}},
      {3024, 1964, Scale::hd1080, {1662, 1080}},
      {3024, 1964, Scale::hd720, {1108, 720}},
      {5120, 2880, Scale::hd1080, {1920, 1080}},
      {1280, 720, Scale::hd1080, {1280, 720}},  // never enlarged
      {1001, 601, Scale::original, {1002, 602}},
      {1001, 601, Scale::hd1080, {1000, 600}},
      {1001, 601, Scale::hd720, {1000, 600}},
      {1, 1, Scale::original, {2, 2}},
      {1, 1, Scale::hd1080, {2, 2}},
      {1, 1, Scale::hd720, {2, 2}},
      // The limiting side lands exactly on the box, not one pixel pair short.
      {3804, 2140, Scale::hd1080, {1918, 1080}},
      {2148, 1000, Scale::hd1080, {1920, 892}},
      {1921, 100, Scale::hd1080, {1920, 98}},
      {100000, 3, Scale::hd720, {1280, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " " << word(c.scale));
    EXPECT_EQ(B::output_size(c.w, c.h, c.scale), c.expected);
  }
  // Every source height from 1081 to 4320 at 1080p, at the widest aspect the
  // box allows, keeps the full 1080 rows.
  for (std::int64_t h = 1081; h <= 4320; ++h) {
    // The division rounds down, so the width is at most 16:9 and the height is the limiting side.
    // For 1081 rows it gives 1921. A scale factor computed in floating point could land just under
    // 1080 and then drop to 1078.
    const std::int64_t w = h * 16 / 9;
    ASSERT_EQ(B::output_size(w, h, Scale::hd1080).height, 1080) << w << "x" << h;
  }
}

TEST(RecordingPlan, BitRateFollowsCodecAndQuality) {
  struct Case {
    std::int64_t fps, w, h;
    RecordingCodec codec;
    RecordingQuality quality;
    std::int64_t expected;
  };
  // The rate is pixels per second times a factor for codec and quality, held between a floor and a
  // cap. H.264 standard uses 0.1: 30 * 1920 * 1080 * 0.1 = 6,220,800. H.264 high uses 0.16 and
  // HEVC standard 0.065, with the fraction of a bit dropped. The small pictures, and the one of
  // size zero, show the floors; 8K and HEVC 4K show the caps.
  const Case cases[] = {
      {30, 1920, 1080, RecordingCodec::h264, RecordingQuality::standard, 6'220'800},
      {60, 3840, 2160, RecordingCodec::hevc, RecordingQuality::high, 40'000'000},
      {30, 640, 360, RecordingCodec::h264, RecordingQuality::standard, 2'000'000},
      {60, 2560, 1440, RecordingCodec::h264, RecordingQuality::high, 35'389'440},
      {60, 3024, 1964, RecordingCodec::hevc, RecordingQuality::standard, 23'162'630},
      {60, 7680, 4320, RecordingCodec::h264, RecordingQuality::standard, 35'000'000},
      {15, 640, 360, RecordingCodec::hevc, RecordingQuality::high, 3'000'000},
      {0, 0, 0, RecordingCodec::h264, RecordingQuality::high, 4'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fps << "fps " << c.w << "x" << c.h << " " << word(c.codec) << " "
                                      << word(c.quality));
    EXPECT_EQ(B::average_bit_rate(c.fps, c.w, c.h, c.codec, c.quality), c.expected);
  }
}

// Frame rate and quality are fixed here, so the plan tests need to set only what they vary. The
// codec keeps its default. rect_points matters for the window test, and the other test leaves it
// empty.
ValidatedRecordingRequest request(models::CaptureKind kind, models::Rect source, double scale, models::Rect frame,
                                  models::Rect rect_points = {}) {
  ValidatedRecordingRequest v;
  v.request.kind = kind;
  v.request.rect_points = rect_points;
  v.request.settings.frame_rate = 60;
  v.request.settings.quality = RecordingQuality::high;
  v.display = models::DisplayInfo{"1", frame, scale, {}, true};
  v.source_rect_points = source;
  return v;
}

TEST(RecordingPlan, AlignsOutwardsToDevicePixels) {
  auto v = request(models::CaptureKind::region, {10.3, 20.7, 100.2, 50.1}, 2, {-1440, 0, 1440, 900});
  v.request.settings.output_scale = Scale::original;
  const RecordingConfigurationPlan p = B::plan(v);
  // Pixel edges 20..221 across and 41..142 down.
  EXPECT_EQ(p.source_rect, (models::Rect{10.0, 20.5, 100.5, 50.5}));
  // For a region the capture rectangle is the source moved by the display's origin: 10 + (-1440) =
  // -1430.
  EXPECT_EQ(p.capture_rect, (models::Rect{-1430.0, 20.5, 100.5, 50.5}));
  // 221 - 20 = 201 by 142 - 41 = 101 device pixels, each then rounded up to even.
  EXPECT_EQ(p.output_width, 202);
  EXPECT_EQ(p.output_height, 102);
  EXPECT_EQ(p.frame_interval, MediaTime::make(1, 60));
  EXPECT_EQ(p.average_bit_rate, 4'000'000);
  EXPECT_EQ(p.scale_factor, 2);
}

TEST(RecordingPlan, WindowCaptureRectStartsAtTheWindow) {
  // The display starts at x = 1280, but a window's capture rectangle is taken from rect_points as
  // it stands, so x must stay 1500 with no display origin added.
  auto v = request(models::CaptureKind::window, {0, 0, 400, 300}, 1, {1280, 0, 1920, 1080}, {1500, 200, 400, 300});
  v.request.settings.output_scale = Scale::hd1080;
  v.request.settings.frame_rate = 30;
  const RecordingConfigurationPlan p = B::plan(v);
  EXPECT_EQ(p.source_rect, (models::Rect{0, 0, 400, 300}));
  EXPECT_EQ(p.capture_rect, (models::Rect{1500, 200, 400, 300}));
  EXPECT_EQ(p.frame_interval, MediaTime::make(1, 30));
  EXPECT_EQ(p.output_width, 400);
}

TEST(RecordingPlan, StreamConfiguration) {
  RecordingConfigurationPlan p;
  p.source_rect = {10, 20, 640, 360};
  p.output_width = 640;
  p.output_height = 360;
  p.frame_interval = MediaTime::make(1, 15);
  p.scale_factor = 2;

  struct Case {
    const char* name;
    bool shows_cursor;
    std::optional<RecordingCursorStyle> style;  // none: no presentation
    bool system_audio;
    bool expected_cursor;
  };
  const Case cases[] = {
      {"plain cursor", true, std::nullopt, false, true},
      {"system style", true, RecordingCursorStyle::system, true, true},
      {"dark style is drawn later", true, RecordingCursorStyle::dark, false, false},
      {"light style is drawn later", true, RecordingCursorStyle::light, false, false},
      {"cursor off", false, RecordingCursorStyle::system, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSettingsDTO s;
    s.shows_cursor = c.shows_cursor;
    s.system_audio = c.system_audio;
    // The plain case leaves the presentation unset, which must act like the system style. With a
    // dark or light style the stream leaves the cursor out even though the settings ask for it.
    if (c.style) s.presentation = RecordingPresentationDTO{std::nullopt, *c.style, 100, false};
    const StreamConfiguration sc = B::stream_configuration(p, s);
    EXPECT_EQ(sc.shows_cursor, c.expected_cursor);
    EXPECT_EQ(sc.captures_audio, c.system_audio);
    EXPECT_EQ(sc.source_rect, p.source_rect);
    // The plan's size is already in output pixels, so the scale factor of 2 must not double it.
    EXPECT_EQ(sc.width, 640);
    EXPECT_EQ(sc.height, 360);
    EXPECT_EQ(sc.minimum_frame_interval, MediaTime::make(1, 15));
    EXPECT_EQ(sc.queue_depth, 5);
    EXPECT_EQ(sc.pixel_format, StreamPixelFormat::bgra);
    EXPECT_EQ(sc.sample_rate, 48'000);
    EXPECT_EQ(sc.channel_count, 2);
    EXPECT_EQ(sc.scale_factor, 2);
  }
}

}  // namespace
}  // namespace velmora::native::recording
