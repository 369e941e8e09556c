/*
 * Reads the monotonic clock as nanoseconds, turns media times into the same unit, places source
 * stamps on a frame grid and compares the lengths of two tracks. Readings and conversions that
 * cannot give a usable number return nullopt, so callers must test the result before using it. The
 * functions keep no state, and MonotonicHostClock only forwards to the free function.
 */
#include "recording/recording_clocks.h"

#include <time.h>

#include <cmath>
#include <limits>

namespace velmora::native::recording {

std::optional<std::uint64_t> MonotonicHostClock::now_nanoseconds() const { return RecordingHostClock::now_nanoseconds(); }

namespace RecordingHostClock {

std::optional<std::uint64_t> now_nanoseconds() {
  timespec now{};
  if (::clock_gettime(CLOCK_MONOTONIC, &now) != 0) return std::nullopt;
  // The 128-bit product cannot overflow before the range check below: 3 s and 5 ns give
  // 3,000,000,005.
  const __int128 ns = static_cast<__int128>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  // The bound is the signed maximum although the result is unsigned, so an accepted reading also
  // fits an int64_t.
  if (ns < 0 || ns > std::numeric_limits<std::int64_t>::max()) return std::nullopt;
  return static_cast<std::uint64_t>(ns);
}

std::optional<std::uint64_t> nanoseconds(const MediaTime& host_time) {
  if (!host_time.is_numeric() || host_time < MediaTime::zero()) return std::nullopt;
  const MediaTime ns = host_time.convert_scale(1'000'000'000);
  if (!ns.is_numeric() || ns.value < 0) return std::nullopt;
  return static_cast<std::uint64_t>(ns.value);
}

}  // namespace RecordingHostClock

namespace RecordingFrameTimeline {

std::optional<MediaTime> presentation_time(const MediaTime& source_time, const MediaTime& source_epoch,
                                           const MediaTime& frame_interval) {
  if (!source_time.is_numeric() || !source_epoch.is_numeric() || !frame_interval.is_numeric()) return std::nullopt;
  if (source_time < source_epoch) return std::nullopt;
  if (!(frame_interval > MediaTime::zero())) return std::nullopt;
  const MediaTime elapsed = source_time - source_epoch;
  const std::int32_t scale = frame_interval.timescale;
  const MediaTime interval_ticks = frame_interval.convert_scale(scale);
  const MediaTime elapsed_ticks = elapsed.convert_scale(scale);
  if (!interval_ticks.is_numeric() || !elapsed_ticks.is_numeric()) return std::nullopt;
  // Keeps the divisor below above zero.
  if (interval_ticks.value <= 0 || elapsed_ticks.value < 0) return std::nullopt;
  return MediaTime::make(elapsed_ticks.value / interval_ticks.value * interval_ticks.value, scale);
}

}  // namespace RecordingFrameTimeline

namespace RecordingTrackTimeline {

bool camera_matches(std::int64_t screen_duration_ms, std::int64_t camera_duration_ms, std::int64_t frame_rate) {
  const std::int64_t rate = frame_rate >= 2 ? frame_rate : 1;
  // A rate of 30 gives 67 ms, raised to 100; a rate of 10 gives 200 ms; rates below 2 count as 1
  // and give 2000 ms.
  std::int64_t window = static_cast<std::int64_t>(std::ceil(2000.0 / static_cast<double>(rate)));
  if (window < 100) window = 100;
  // In 128 bits neither the subtraction nor the negation can overflow, even for the extreme
  // int64_t values.
  const __int128 difference = static_cast<__int128>(screen_duration_ms) - camera_duration_ms;
  return window >= (difference < 0 ? -difference : difference);
}

}  // namespace RecordingTrackTimeline
}  // namespace velmora::native::recording
