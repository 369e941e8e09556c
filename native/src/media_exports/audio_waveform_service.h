#pragma once
// Reduces the mixed audio of a recording to a waveform for the editor.

#include <memory>
#include <vector>

#include "media/media_probe.h"
#include "media_exports/audio_waveform_request.h"
#include "media_exports/waveform_audio.h"
#include "protocol/native_failure.h"

namespace velmora::native::media_exports {

using AudioWaveformRequest = AudioWaveformRequestDTO;

class AudioWaveformService {
 public:
  virtual ~AudioWaveformService() = default;
  // Checks the request, then reads the audio: the VideoAudioWaveform.
  virtual protocol::NativeResult<core::json::Json> generate(const AudioWaveformRequest& request) const = 0;
};

// Raises every slot the buffer overlaps to its peak (at most 1); a slot keeps
// the loudest peak of any buffer of any track. `duration_seconds` is above 0.
// Each buffer is placed by its presentation time, so a gap stays a gap.
void raise_slots(std::vector<double>& amplitudes, double duration_seconds, const WaveformBuffer& buffer);

namespace blocking {

class PeakAudioWaveformService final : public AudioWaveformService {
 public:
  PeakAudioWaveformService(std::shared_ptr<const native::media::MediaProbe> probe,
                           std::shared_ptr<const WaveformAudio> audio)
      : probe_(std::move(probe)), audio_(std::move(audio)) {}

  protocol::NativeResult<core::json::Json> generate(const AudioWaveformRequest& request) const override;

 private:
  std::shared_ptr<const native::media::MediaProbe> probe_;
  std::shared_ptr<const WaveformAudio> audio_;
};

}  // namespace blocking

}  // namespace velmora::native::media_exports
