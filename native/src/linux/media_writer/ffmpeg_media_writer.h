#pragma once
// MediaWriter on FFmpeg: a fragmented MP4 (empty moov, a fragment at the first
// screen key frame after 1 s and after every further 10 s), H.264 by libx264 or
// HEVC by libx265 tagged hvc1, AAC by FFmpeg's own encoder.
//
// A crash loses at most the fragment being written: every earlier one is on
// disk with its index. Each track's encoder runs on a thread of its own behind
// a queue (three distinct pictures or half a second of repeats, five seconds
// of sound), so the segment writer's queue never waits on x264; a full queue
// is what "not ready" means. x264 encodes on four slices without look-ahead.

#include <memory>
#include <string>

#include "recording/media_writer.h"

namespace velmora::native::linux_platform {

// Creates the file at `path` (which must not exist yet) and the muxer.
std::expected<std::unique_ptr<recording::MediaWriter>, recording::MediaWriterError> open_ffmpeg_media_writer(
    const std::string& path);

}  // namespace velmora::native::linux_platform
