#pragma once
// Reduces the mixed audio of a recording to a waveform for the editor.

#include "cli/native_failure.h"
#include "cli/request_decoding.h"

namespace velmora::native::media_exports {

// Its members and checks arrive with this service.
using AudioWaveformRequest = cli::JsonObjectRequest;

class AudioWaveformService {
 public:
  virtual ~AudioWaveformService() = default;
  // Checks the request, then reads the audio: the VideoAudioWaveform.
  virtual cli::NativeResult<core::json::Json> generate(const AudioWaveformRequest& request) const = 0;
};

class UnavailableAudioWaveformService final : public AudioWaveformService {
 public:
  cli::NativeResult<core::json::Json> generate(const AudioWaveformRequest&) const override {
    return cli::unavailable<core::json::Json>();
  }
};

}  // namespace velmora::native::media_exports
