#pragma once
// What a segment writer needs of the screen capture stream: to be registered
// as the output of screen frames and of system audio, and removed again.

#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/native_failure.h"
#include "recording/capture_devices.h"
#include "recording/media_time.h"

namespace velmora::native::recording {

// One grabbed picture: 4 bytes per pixel, blue, green, red, unused.
struct ScreenFrame {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t stride = 0;
  std::vector<std::uint8_t> bgrx;
};

// A stream sample; `image` is absent for the stream's idle and status samples.
// `pts` lies on the host clock (CLOCK_MONOTONIC).
struct ScreenSample {
  std::shared_ptr<const ScreenFrame> image;
  MediaTime pts;
};

enum class StreamOutputType { screen, audio };

class StreamOutput {
 public:
  virtual ~StreamOutput() = default;
  // Called on the stream's threads.
  virtual void did_output_screen(ScreenSample sample) = 0;
  virtual void did_output_audio(AudioBufferPtr buffer) = 0;
};

class ScreenCaptureStream {
 public:
  virtual ~ScreenCaptureStream() = default;
  virtual protocol::NativeResult<void> add_output(StreamOutputType type, StreamOutput* output) = 0;
  // Returns once no call into `output` for that type is under way.
  virtual protocol::NativeResult<void> remove_output(StreamOutputType type, StreamOutput* output) = 0;
};

}  // namespace velmora::native::recording
