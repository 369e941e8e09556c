#pragma once
// What a recording asks of the screen-capture stream, fixed before it starts.
// The encoder plan fills it; the screen streams read it.

#include <cstdint>

#include "models/capture_model.h"
#include "recording/media_time.h"

namespace velmora::native::recording {

enum class StreamPixelFormat { bgra };

struct StreamConfiguration {
  // In points, relative to the display (display and region) or to the window.
  models::Rect source_rect;
  // Pixel size of the delivered frames.
  std::int64_t width = 0;
  std::int64_t height = 0;
  MediaTime minimum_frame_interval = MediaTime::make(1, 60);
  // Frames the stream may have in flight before it stops grabbing.
  int queue_depth = 8;
  StreamPixelFormat pixel_format = StreamPixelFormat::bgra;
  bool captures_audio = false;
  int sample_rate = 48'000;
  int channel_count = 2;
  bool shows_cursor = true;
  // The pointer's positions are wanted beside the frames (the interaction
  // events' cursor): a stream that cannot see the pointer otherwise asks for them.
  bool pointer_positions = false;
  // Device pixels per point: the grabbed pixel area is source_rect times this.
  double scale_factor = 1;
};

}  // namespace velmora::native::recording
