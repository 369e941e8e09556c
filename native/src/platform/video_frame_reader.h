#pragma once
// One still frame of a video file through FFmpeg (libavformat, libavcodec,
// libswscale). No FFmpeg header leaves linux/.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "image/raster_image.h"

namespace velmora::native::platform::blocking {

enum class VideoFrameError { openFailed, noDuration, noVideoStream, decodeFailed };

// The last frame whose time is at or before the frame time chosen by
// thumbnail_frame_time_us, as 8-bit RGB fitted into max_side x max_side
// (never enlarged), turned upright by the stream's display matrix.
std::expected<image::RasterImage, VideoFrameError> read_video_frame(const std::string& path,
                                                                         std::optional<std::int64_t> time_ms,
                                                                         std::uint32_t max_side);

}  // namespace velmora::native::platform::blocking
