#pragma once
// How many frames a GIF export takes, how long each is shown and how large
// the GIF may be.

#include <cstdint>
#include <expected>
#include <vector>

#include "protocol/gif_export_error.h"

namespace velmora::native::media_exports::gif_policy {

inline constexpr double kFrameSpacingSeconds = 0.1;
inline constexpr std::int64_t kMaxFrames = 150;
inline constexpr double kMaxSourceMs = 15'000.5;
inline constexpr std::int64_t kMaxSide = 720;
inline constexpr std::int64_t kMinDelayCentiseconds = 2;

struct FrameSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool operator==(const FrameSize&) const = default;
};

// 1 to 150 frames, or durationLimitExceeded.
std::expected<std::int64_t, protocol::GifExportError> frame_count(double duration_seconds);
// One delay per frame in whole centiseconds, each at least 2; the cumulative
// ends are rounded so that errors do not add up.
std::expected<std::vector<std::int64_t>, protocol::GifExportError> frame_delays_cs(double duration_seconds);
// The largest GIF size for a displayed size, never enlarged; invalidMedia for
// a degenerate size.
std::expected<FrameSize, protocol::GifExportError> output_size(std::int64_t width, std::int64_t height);

}  // namespace velmora::native::media_exports::gif_policy
