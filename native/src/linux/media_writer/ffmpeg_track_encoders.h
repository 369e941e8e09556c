#pragma once
// The encoders of a segment's tracks, opened with the settings a recording
// needs: H.264 by libx264 or HEVC by libx265 for a picture track, AAC by
// FFmpeg's own encoder for a sound track. Inside linux/ only.

#include "linux/media/av_handles.h"
#include "recording/media_writer.h"

namespace velmora::native::linux_platform {

// The sound every sound track takes and writes.
inline constexpr int kSoundSampleRate = 48'000;
inline constexpr int kSoundChannels = 2;

// Null when the encoder is missing or refuses the settings. With
// `global_header` the codec's parameters go to the container's header.
media::CodecContext open_video_encoder(const recording::VideoTrackSettings& settings, bool global_header);
media::CodecContext open_audio_encoder(bool global_header);

}  // namespace velmora::native::linux_platform
