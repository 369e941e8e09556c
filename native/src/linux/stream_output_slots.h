#pragma once
// The segment writers' outputs of a recording screen stream, one per type: a
// second writer would receive half the frames. A delivery holds its type's
// lock while the output is called, so removing an output waits for the
// delivery under way, after which it is never called again.

#include <mutex>

#include "recording/screen_capture_stream.h"

namespace velmora::native::linux_platform {

// The stream's own failure, for a call it cannot honour.
protocol::NativeFailure screen_stream_failed();

class StreamOutputSlots {
 public:
  protocol::NativeResult<void> add(recording::StreamOutputType type, recording::StreamOutput* output);
  protocol::NativeResult<void> remove(recording::StreamOutputType type, recording::StreamOutput* output);
  void deliver_screen(recording::ScreenSample sample);
  void deliver_audio(recording::AudioBufferPtr buffer);

 private:
  std::mutex screen_mutex_;  // guards screen_; held while it is called
  recording::StreamOutput* screen_ = nullptr;
  std::mutex audio_mutex_;  // guards audio_; held while it is called
  recording::StreamOutput* audio_ = nullptr;
};

}  // namespace velmora::native::linux_platform
