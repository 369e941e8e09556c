#pragma once
// What the waveform needs of the media layer: a recording's audio tracks,
// each decoded to mono 32-bit float at 48 kHz in buffers that carry their
// start time and length.

#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <string>

#include "protocol/audio_waveform_service_error.h"

namespace velmora::native::media_exports {

struct WaveformBuffer {
  double start_seconds = 0;
  double duration_seconds = 0;
  std::span<const float> samples;
};

class WaveformAudio {
 public:
  virtual ~WaveformAudio() = default;
  // Blocking: hands every buffer of the audio track (counted among audio
  // tracks only) to `sink` in time order; readerFailed when decoding fails.
  // Called for several tracks of one file at once, each on its own thread.
  virtual std::expected<void, protocol::AudioWaveformServiceError> read_track(
      const std::string& path, std::size_t audio_track,
      const std::function<void(const WaveformBuffer&)>& sink) const = 0;
};

}  // namespace velmora::native::media_exports
