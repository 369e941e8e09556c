/*
 * Keeps a requested thumbnail time within the part of a video that still has a frame, using
 * integers throughout.
 */
#include "media/video_frame_time.h"

#include <algorithm>
#include <cstdint>

namespace velmora::native::media {

std::int64_t thumbnail_frame_time_us(std::int64_t duration_us, std::optional<std::int64_t> time_ms) {
  const std::int64_t requested = time_ms.value_or(0) * 1000;
  // duration - 1/600 s, floored to whole microseconds, without leaving integers.
  if (duration_us > INT64_MAX / 600) return std::max<std::int64_t>(requested, 0);
  // A 1 s video gives 599,000,000 / 600 = 998,333 µs.
  const std::int64_t last = duration_us * 600 > 1'000'000 ? (duration_us * 600 - 1'000'000) / 600 : 0;
  return std::clamp<std::int64_t>(requested, 0, last);
}

}  // namespace velmora::native::media
