#pragma once
// RecordingSystemAudioSampler that listens to the system audio for 0.4 s. All
// displays share one system audio (the default output's monitor), so the
// display only has to exist.

#include <memory>

#include "recording/capture_devices.h"
#include "recording/recording_system_audio_sampler.h"
#include "screenshot/screen.h"

namespace velmora::native::recording {

class StreamSystemAudioSampler final : public RecordingSystemAudioSampler {
 public:
  StreamSystemAudioSampler(std::shared_ptr<const screenshot::Screen> screen, std::shared_ptr<const AudioSources> audio)
      : screen_(std::move(screen)), audio_(std::move(audio)) {}
  protocol::NativeResult<core::json::Json> sample(const std::string& display_id) const override;

 private:
  std::shared_ptr<const screenshot::Screen> screen_;
  std::shared_ptr<const AudioSources> audio_;
};

}  // namespace velmora::native::recording
