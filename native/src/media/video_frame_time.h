#pragma once
// Which frame of a video a history thumbnail shows.

#include <cstdint>
#include <optional>

namespace velmora::native::media {

// In microseconds: the requested time (0 when absent), but no later than the
// duration less 1/600 s, the last instant that still has a frame; 0 for a
// video not longer than 1/600 s.
std::int64_t thumbnail_frame_time_us(std::int64_t duration_us, std::optional<std::int64_t> time_ms);

}  // namespace velmora::native::media
