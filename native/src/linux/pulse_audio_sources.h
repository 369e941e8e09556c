#pragma once
// AudioSources on PulseAudio: microphones are the server's sources that are not
// the monitor of a sink; system audio is the default sink's monitor.
//
// Every capture is a record stream of 48 kHz stereo float (the server converts)
// in 20 ms fragments, stamped on CLOCK_MONOTONIC by a SoundCaptureTimeline
// (what a source hands over may be seconds old). Microphone streams may not be
// moved: when their source vanishes the stream fails, which is how an unplugged
// microphone is noticed.

#include "recording/capture_devices.h"

namespace velmora::native::linux_platform {

class PulseAudioSources final : public recording::AudioSources {
 public:
  std::vector<recording::CaptureDeviceEntry> microphones() const override;
  recording::OpenResult open_microphone(const std::optional<std::string>& id,
                                        recording::CaptureCallbacks<recording::AudioBufferPtr> callbacks) const override;
  recording::OpenResult open_system_audio(
      recording::CaptureCallbacks<recording::AudioBufferPtr> callbacks) const override;
};

}  // namespace velmora::native::linux_platform
