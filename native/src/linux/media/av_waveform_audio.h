#pragma once
// Waveform audio through FFmpeg: one audio track decoded in order and
// resampled by libswresample to mono 32-bit float at 48 kHz, a buffer per
// decoded frame.

#include "media_exports/waveform_audio.h"

namespace velmora::native::linux_platform::media {

class AvWaveformAudio final : public media_exports::WaveformAudio {
 public:
  std::expected<void, protocol::AudioWaveformServiceError> read_track(
      const std::string& path, std::size_t audio_track,
      const std::function<void(const media_exports::WaveformBuffer&)>& sink) const override;
};

}  // namespace velmora::native::linux_platform::media
