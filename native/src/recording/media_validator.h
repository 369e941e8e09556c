#pragma once
// Checks of the media files a recording leaves behind.

#include "recording/merge_media.h"

namespace velmora::native::recording {

// Stereo AAC (plain, with band replication or with parametric stereo) at 48 kHz:
// the one audio form the recorder writes and the editor reads.
bool has_canonical_audio_format(const MediaStreamInfo& audio_track);

}  // namespace velmora::native::recording
