#pragma once
// The session's watch over a running segment: told of every written screen
// frame and every audio buffer received.

#include "recording/capture_devices.h"

namespace velmora::native::recording {

enum class RecordingAudioLane { system, microphone };

class RecordingHealthMonitor {
 public:
  virtual ~RecordingHealthMonitor() = default;
  virtual void wrote_screen_frame() = 0;
  virtual void received_audio(const AudioBuffer& buffer, RecordingAudioLane lane) = 0;
};

}  // namespace velmora::native::recording
