#pragma once
// The pace and the stamps of a recording's screen streams, X11 and portal
// alike: at most one picture per frame interval, each stamped on the
// recording's clock (CLOCK_MONOTONIC, see recording/recording_clocks.h).

#include <time.h>

#include <algorithm>
#include <cstdint>

#include "recording/media_time.h"

namespace velmora::native::linux_platform {

// A frame rate the encoder plan cannot have still gets a sane pace.
inline std::int64_t frame_interval_ns(const recording::MediaTime& interval) {
  constexpr std::int64_t fallback = 1'000'000'000 / 60;
  if (!interval.is_numeric() || interval.value <= 0) return fallback;
  const double ns = interval.seconds() * 1e9;
  return std::clamp(static_cast<std::int64_t>(ns), std::int64_t{1'000'000}, std::int64_t{1'000'000'000});
}

inline std::int64_t monotonic_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace velmora::native::linux_platform
