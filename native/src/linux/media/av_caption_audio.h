#pragma once
// Caption audio through FFmpeg: a track's range decoded and resampled to the
// recogniser's 16 kHz mono, written as AAC in an M4A chunk file, and a chunk
// file decoded back to samples.

#include "media_exports/caption_audio.h"

namespace velmora::native::linux_platform::media {

class AvCaptionAudio final : public media_exports::CaptionAudio {
 public:
  std::expected<std::size_t, media_exports::CaptionAudioError> audio_track_count(
      const std::string& recording) const override;
  std::expected<void, media_exports::CaptionAudioError> export_chunk(const std::string& recording, std::size_t track,
                                                                     std::int64_t from_ms, std::int64_t to_ms,
                                                                     const std::string& chunk) const override;
  std::expected<std::vector<std::int16_t>, media_exports::CaptionAudioError> speech_samples(
      const std::string& chunk) const override;
};

}  // namespace velmora::native::linux_platform::media
