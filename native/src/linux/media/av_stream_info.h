#pragma once
// What the recorder reads of one container stream's headers, and where a
// container's nth audio stream is. Inside linux/ only.

#include <cstddef>
#include <optional>

#include "recording/merge_media.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace velmora::native::linux_platform::media {

native::media::StreamKind stream_kind(AVMediaType type);
recording::MediaStreamInfo stream_info(const AVStream* stream);
// The index of the `n`th audio stream (from 0), none when there are fewer.
std::optional<int> nth_audio_stream(const AVFormatContext* input, std::size_t n);

}  // namespace velmora::native::linux_platform::media
