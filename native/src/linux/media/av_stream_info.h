#pragma once
// What the recorder reads of one container stream's headers. Inside linux/ only.

#include "recording/merge_media.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace velmora::native::linux_platform::media {

native::media::StreamKind stream_kind(AVMediaType type);
recording::MediaStreamInfo stream_info(const AVStream* stream);

}  // namespace velmora::native::linux_platform::media
