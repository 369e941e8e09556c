#include "recording/media_validator.h"

#include <cmath>

namespace velmora::native::recording {

bool has_canonical_audio_format(const MediaStreamInfo& audio_track) {
  if (audio_track.kind != media::StreamKind::audio) return false;
  const bool aac = audio_track.audio_format == AudioFormat::aacLc || audio_track.audio_format == AudioFormat::aacHe ||
                   audio_track.audio_format == AudioFormat::aacHeV2;
  return aac && std::abs(audio_track.sample_rate - 48'000.0) < 0.5 && audio_track.channels == 2;
}

}  // namespace velmora::native::recording
