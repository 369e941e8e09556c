/*
 * Works out a GIF's frame count, frame delays and size from plain numbers, with no state between
 * calls. The delays start from frame_count, so they refuse the same durations and hold one entry
 * for each counted frame.
 */
#include "media_exports/gif_export_policy.h"

#include <algorithm>
#include <cmath>

namespace velmora::native::media_exports::gif_policy {

std::expected<std::int64_t, protocol::GifExportError> frame_count(double d) {
  const auto refused = std::unexpected(protocol::GifExportError::durationLimitExceeded);
  if (!std::isfinite(d) || !(d > 0)) return refused;
  if (d * 1000 > kMaxSourceMs) return refused;
  // A started tenth of a second gets its own frame: 0.25 s gives 3 frames.
  const double n = std::ceil(d * 10);
  if (n < 1 || n > static_cast<double>(kMaxFrames)) return refused;
  return static_cast<std::int64_t>(n);
}

std::expected<std::vector<std::int64_t>, protocol::GifExportError> frame_delays_cs(double d) {
  const auto n = frame_count(d);
  if (!n) return std::unexpected(n.error());
  std::vector<std::int64_t> delays;
  delays.reserve(static_cast<std::size_t>(*n));
  std::int64_t previous = 0;
  for (std::int64_t i = 1; i <= *n; ++i) {
    // The last frame ends with the source, not on the grid: 0.25 s has ends at 10, 20 and 25,
    // hence delays of 10, 10 and 5.
    const double end_seconds = std::min(static_cast<double>(i) * kFrameSpacingSeconds, d);
    // For 0.201 s the third end rounds to 20, the same as the second. It is pushed to 22 to keep
    // the minimum delay, so the GIF then runs slightly longer than its source.
    const auto end = std::max(static_cast<std::int64_t>(std::round(end_seconds * 100)), previous + kMinDelayCentiseconds);
    delays.push_back(end - previous);
    previous = end;
  }
  return delays;
}

std::expected<FrameSize, protocol::GifExportError> output_size(std::int64_t w, std::int64_t h) {
  if (w <= 0 || h <= 0) return std::unexpected(protocol::GifExportError::invalidMedia);
  // The longer side sets the scale for both: 1920x1080 is scaled by 0.375 to 720x405.
  const double scale = std::min(static_cast<double>(kMaxSide) / static_cast<double>(std::max(w, h)), 1.0);
  const auto side = [scale](std::int64_t v) {
    // A very thin picture keeps at least one pixel: 4000x1 would otherwise round to a height of 0.
    return std::max<std::int64_t>(static_cast<std::int64_t>(std::round(static_cast<double>(v) * scale)), 1);
  };
  const FrameSize size{side(w), side(h)};
  if (size.width > kMaxSide || size.height > kMaxSide) return std::unexpected(protocol::GifExportError::invalidMedia);
  return size;
}

}  // namespace velmora::native::media_exports::gif_policy
