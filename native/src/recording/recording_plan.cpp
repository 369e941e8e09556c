/*
 * Works out how a validated request is to be captured and encoded. The source rectangle is widened
 * to whole pixels, the output size follows from those pixels, and the bit rate follows from the
 * output size and frame rate. The finished plan is then combined with the settings to fill in the
 * stream configuration. It is plain arithmetic with no state kept between calls.
 */
#include "recording/recording_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::native::recording {

namespace {

// The factor is in bits per pixel per frame; the limits are in bits per second.
struct BitRateRow {
  double factor;
  std::int64_t minimum;
  std::int64_t maximum;
};

BitRateRow bit_rate_row(RecordingCodec codec, RecordingQuality quality) {
  const bool high = quality == RecordingQuality::high;
  if (codec == RecordingCodec::hevc) return high ? BitRateRow{0.1, 3'000'000, 40'000'000} : BitRateRow{0.065, 1'500'000, 24'000'000};
  return high ? BitRateRow{0.16, 4'000'000, 60'000'000} : BitRateRow{0.1, 2'000'000, 35'000'000};
}

// A pixel edge as a 64-bit count. Validated requests always fit; the clamp
// only keeps a stray value from being undefined behaviour.
std::int64_t pixel_edge(double value) {
  // 2^63 is exact as a double, while the largest 64-bit integer is not and would round up to it.
  // Hence the upper test includes the limit, and the lower one does not, since -2^63 itself fits.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (std::isnan(value)) return 0;
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// Two edges clamped to opposite ends are further apart than 64 bits can hold; the distance then
// stops at the maximum instead of wrapping.
std::int64_t span(std::int64_t from, std::int64_t to) {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(to, from, &out)) return std::numeric_limits<std::int64_t>::max();
  return out;
}

// Rounds down to an even number: 1081 becomes 1080, and anything below 3, negatives included,
// becomes 2.
std::int64_t even_at_least_two(std::int64_t v) {
  if (v < 3) return 2;
  return v & ~std::int64_t{1};
}

// Multiplies before dividing, in 128 bits so the product cannot overflow. The fraction is cut off.
std::int64_t scaled(std::int64_t dimension, std::int64_t numerator, std::int64_t denominator) {
  return static_cast<std::int64_t>(static_cast<__int128>(dimension) * numerator / denominator);
}

}  // namespace

// The limiting side is scaled in whole numbers: in floating point a 2140-pixel
// height times 1080/2140 can land just below 1080 and lose a row pair.
OutputSize RecordingConfigurationBuilder::output_size(std::int64_t w, std::int64_t h, RecordingOutputScale scale) {
  if (scale == RecordingOutputScale::original) {
    // Original scale rounds up so no source pixel is lost: 1081 becomes 1082. The largest 64-bit
    // value is odd and has no room to grow, so it gives up its last bit instead.
    auto up_to_even = [](std::int64_t v) {
      if (v < 2) return std::int64_t{2};
      return (v & 1) != 0 && v < std::numeric_limits<std::int64_t>::max() ? v + 1 : v & ~std::int64_t{1};
    };
    return {up_to_even(w), up_to_even(h)};
  }
  const std::int64_t box_w = scale == RecordingOutputScale::hd1080 ? 1920 : 1280;
  const std::int64_t box_h = scale == RecordingOutputScale::hd1080 ? 1080 : 720;
  if (w <= 0 || h <= 0) return {2, 2};
  // A source that already fits the box is not enlarged, only made even: 801x600 becomes 800x600.
  std::int64_t out_w = w, out_h = h;
  if (w > box_w || h > box_h) {
    // box_h / h <= box_w / w, compared without rounding.
    if (static_cast<__int128>(box_h) * w <= static_cast<__int128>(box_w) * h) {
      // Height is the tighter limit. A portrait 1080x1920 source in the 1920x1080 box gets height
      // 1080 and width 1080 * 1080 / 1920 = 607, made even as 606.
      out_h = box_h;
      out_w = scaled(w, box_h, h);
    } else {
      // Width is the tighter limit. A 3440x1440 source becomes 1920 wide and 1440 * 1920 / 3440 =
      // 803 high, made even as 802.
      out_w = box_w;
      out_h = scaled(h, box_w, w);
    }
  }
  return {even_at_least_two(out_w), even_at_least_two(out_h)};
}

// High-quality HEVC at 1920x1080 and 60 frames per second gives 60 * 2073600 * 0.1 = 12441600,
// which lies within its row's limits. A frame rate or pixel count that is not positive counts as
// 1.
std::int64_t RecordingConfigurationBuilder::average_bit_rate(std::int64_t frame_rate, std::int64_t width,
                                                             std::int64_t height, RecordingCodec codec,
                                                             RecordingQuality quality) {
  const BitRateRow row = bit_rate_row(codec, quality);
  const double fps = frame_rate > 0 ? static_cast<double>(frame_rate) : 1.0;
  const double pixels_raw = static_cast<double>(width) * static_cast<double>(height);
  const double pixels = pixels_raw > 0 ? pixels_raw : 1.0;
  const double raw = std::round(fps * pixels * row.factor);
  // The limits are applied while the value is still a double, so the cast below only sees numbers
  // that fit.
  if (raw <= static_cast<double>(row.minimum)) return row.minimum;
  if (raw >= static_cast<double>(row.maximum)) return row.maximum;
  return static_cast<std::int64_t>(raw);
}

RecordingConfigurationPlan RecordingConfigurationBuilder::plan(const ValidatedRecordingRequest& v) {
  const double s = v.display.scale_factor;
  const models::Rect& src = v.source_rect_points;
  // The near edges round down and the far edges up, so partly covered pixels are included. At
  // scale 1.5, x = 1 and width = 1 give edges 1 and 3, two pixels wide.
  const std::int64_t left = pixel_edge(std::floor(src.x * s));
  const std::int64_t top = pixel_edge(std::floor(src.y * s));
  const std::int64_t right = pixel_edge(std::ceil((src.x + src.width) * s));
  const std::int64_t bottom = pixel_edge(std::ceil((src.y + src.height) * s));
  const std::int64_t pixel_w = span(left, right);
  const std::int64_t pixel_h = span(top, bottom);

  RecordingConfigurationPlan p;
  p.scale_factor = s;
  // Back in points, but now describing the widened pixel area, so it can be slightly larger than
  // the requested rectangle. The division relies on a nonzero scale factor.
  p.source_rect = models::Rect{static_cast<double>(left) / s, static_cast<double>(top) / s,
                               static_cast<double>(pixel_w) / s, static_cast<double>(pixel_h) / s};
  // The source rectangle is relative to the captured window or display; adding that item's origin
  // gives its place on the desktop.
  const models::Rect& base =
      v.request.kind == models::CaptureKind::window ? v.request.rect_points : v.display.frame_points;
  p.capture_rect = models::Rect{base.x + p.source_rect.x, base.y + p.source_rect.y, p.source_rect.width,
                                p.source_rect.height};
  const OutputSize size = output_size(pixel_w, pixel_h, v.request.settings.output_scale);
  p.output_width = size.width;
  p.output_height = size.height;
  const std::int64_t fps = v.request.settings.frame_rate;
  // The frame rate becomes the denominator of the interval, so 60 gives 1/60 of a second. The
  // clamp rules out a zero denominator and keeps the value within 32 bits.
  p.frame_interval = MediaTime::make(1, static_cast<std::int32_t>(std::clamp<std::int64_t>(fps, 1, INT32_MAX)));
  p.average_bit_rate = average_bit_rate(fps, p.output_width, p.output_height, v.request.settings.effective_codec(),
                                        v.request.settings.quality);
  return p;
}

StreamConfiguration RecordingConfigurationBuilder::stream_configuration(const RecordingConfigurationPlan& plan,
                                                                        const RecordingSettingsDTO& settings) {
  StreamConfiguration c;
  c.source_rect = plan.source_rect;
  c.width = plan.output_width;
  c.height = plan.output_height;
  c.minimum_frame_interval = plan.frame_interval;
  c.queue_depth = 5;
  c.pixel_format = StreamPixelFormat::bgra;
  c.captures_audio = settings.system_audio;
  c.sample_rate = 48'000;
  c.channel_count = 2;
  // Styled cursors are drawn later from the interaction events, never into the frames.
  c.shows_cursor = settings.shows_cursor &&
                   (!settings.presentation || settings.presentation->cursor_style == RecordingCursorStyle::system);
  // Set apart from shows_cursor, so positions can be recorded while the frames carry no cursor.
  c.pointer_positions = settings.records_cursor_events();
  c.scale_factor = plan.scale_factor;
  return c;
}

}  // namespace velmora::native::recording
