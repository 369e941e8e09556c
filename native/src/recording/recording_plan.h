#pragma once
// The encoder plan of one session, fixed before anything is captured, and the
// screen stream configuration derived from it. Both are pure.

#include <cstdint>

#include "models/capture_model.h"
#include "recording/media_time.h"
#include "recording/recording_request.h"
#include "recording/stream_configuration.h"

namespace velmora::native::recording {

struct RecordingConfigurationPlan {
  // The requested source grown outwards to whole device pixels, in points of
  // the captured source (display or window).
  models::Rect source_rect;
  // The same rectangle in global desktop points.
  models::Rect capture_rect;
  // Always even and at least 2.
  std::int64_t output_width = 2;
  std::int64_t output_height = 2;
  MediaTime frame_interval = MediaTime::make(1, 30);
  std::int64_t average_bit_rate = 0;
  // Device pixels per point of the captured display.
  double scale_factor = 1;

  bool operator==(const RecordingConfigurationPlan&) const = default;
};

struct OutputSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool operator==(const OutputSize&) const = default;
};

// A type without instances: the plan and the stream settings are pure.
struct RecordingConfigurationBuilder {
  RecordingConfigurationBuilder() = delete;

  static RecordingConfigurationPlan plan(const ValidatedRecordingRequest& request);

  static StreamConfiguration stream_configuration(const RecordingConfigurationPlan& plan,
                                                  const RecordingSettingsDTO& settings);

  // The encoded size of a source of this many pixels; never larger than the
  // source nor the scale's box.
  static OutputSize output_size(std::int64_t source_width, std::int64_t source_height, RecordingOutputScale scale);

  static std::int64_t average_bit_rate(std::int64_t frame_rate, std::int64_t width, std::int64_t height,
                                       RecordingCodec codec, RecordingQuality quality);
};

}  // namespace velmora::native::recording
