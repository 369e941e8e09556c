#pragma once
// The audio-waveform request as received, and its checks.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/json.h"
#include "protocol/audio_waveform_request_error.h"

namespace velmora::native::media_exports {

inline constexpr std::int64_t kMinWaveformSamples = 64;
inline constexpr std::int64_t kMaxWaveformSamples = 2048;

struct ValidatedAudioWaveformRequest {
  std::string session_id;
  std::string source_path;
  std::int64_t sample_count = 0;
};

struct AudioWaveformRequestDTO {
  std::string session_id;
  std::string source_path;
  std::int64_t sample_count = 0;

  // Path texts only; whether the file exists is the service's concern.
  std::expected<ValidatedAudioWaveformRequest, protocol::AudioWaveformRequestError> validated() const;

  static core::json::Result<AudioWaveformRequestDTO> from_json(const core::json::Json& value, std::string_view path);
};

}  // namespace velmora::native::media_exports
