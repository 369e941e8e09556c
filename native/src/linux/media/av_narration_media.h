#pragma once
// Narration media over FFmpeg: tracks decoded and resampled by libswresample,
// AAC by FFmpeg's own encoder, the narration video muxed by stream copy; the
// work files through libsndfile. Every output file is created new (O_EXCL,
// no link followed) and written through our own descriptor.

#include "media_exports/narration_media.h"

namespace velmora::native::linux_platform::media {

class AvNarrationMedia final : public media_exports::NarrationMedia {
 public:
  protocol::NativeResult<std::unique_ptr<media_exports::DecodedAudioSource>> open_audio_track(const std::string& recording,
                                                                                         std::int64_t index,
                                                                                         int channels) const override;
  protocol::NativeResult<std::unique_ptr<media_exports::NarrationSampleReader>> open_samples(
      const std::string& path) const override;
  protocol::NativeResult<std::unique_ptr<media_exports::NarrationSampleWriter>> create_samples(const std::string& path,
                                                                                          int channels) const override;
  protocol::NativeResult<void> encode_aac(const std::string& samples, const std::string& output) const override;
  protocol::NativeResult<void> assemble(const std::string& recording, const std::vector<std::string>& audio,
                                   const std::string& output) const override;
};

}  // namespace velmora::native::linux_platform::media
