/*
 * Computes the starting values of a new edit project from the source's size and length, the
 * rejected ranges and the camera corner. Clips come from sorting and merging the rejected ranges
 * and keeping the gaps between them. The camera rectangle is worked out in whole even pixels first
 * and only then divided by the frame size, so the layer follows the same bubble size that
 * default_bubble_pixels reports.
 */
#include "editor/commands/project_defaults.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/try.h"
#include "core/uuid.h"

namespace velmora::editor::commands {

namespace {

using recording::types::CameraPosition;
using recording::types::RecordingRejectedRange;

constexpr std::uint64_t kShortestClipMs = 100;
// A double holds each 32-bit integer exactly, so clamping to this value before the cast keeps the
// conversion in range.
constexpr double kUint32Max = std::numeric_limits<std::uint32_t>::max();

std::string fresh_id() { return core::Uuid::v4().to_string(); }

// floor(value), clamped into the 32-bit range; NaN gives 0.
std::uint32_t floor_u32(double value) {
  if (!(value > 0)) return 0;
  return static_cast<std::uint32_t>(std::min(std::floor(value), kUint32Max));
}

types::VideoEditClip clip(std::uint64_t start_ms, std::uint64_t end_ms) {
  types::VideoEditClip result;
  result.id = fresh_id();
  result.source_start_ms = start_ms;
  result.source_end_ms = end_ms;
  return result;
}

}  // namespace

std::expected<std::vector<types::VideoEditClip>, CommandError> default_clips_excluding_rejected(
    std::uint64_t duration_ms, std::span<const RecordingRejectedRange> rejected) {
  std::vector<RecordingRejectedRange> effective;
  for (const auto& range : rejected) {
    // One malformed range fails the whole call, even if it would have been ignored below. The
    // check that the end is within the duration also keeps the next subtraction from wrapping
    // around.
    if (!core::Uuid::parse(range.id) || range.start_ms >= range.end_ms || range.end_ms > duration_ms) {
      return std::unexpected(invalid_rejected_footage());
    }
    if (duration_ms - range.end_ms >= kShortestClipMs) effective.push_back(range);
  }
  // Sorting by start lets the merge compare each range with the last merged one alone. Ranges that
  // touch are joined too: 2000–3000, 2500–4000 and 4000–4500 become 2000–4500.
  std::ranges::sort(effective, {}, [](const RecordingRejectedRange& r) { return std::pair(r.start_ms, r.end_ms); });

  std::vector<std::pair<std::uint64_t, std::uint64_t>> merged;
  for (const auto& range : effective) {
    if (!merged.empty() && range.start_ms <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, range.end_ms);
    } else {
      merged.emplace_back(range.start_ms, range.end_ms);
    }
  }

  std::vector<types::VideoEditClip> clips;
  std::uint64_t cursor = 0;
  // The cursor marks the end of the footage handled so far. With a 10,000 ms source and 50–3000
  // rejected, the 50 ms gap at the start is dropped and the only clip is 3000–10,000.
  for (const auto& [start, end] : merged) {
    if (start >= cursor && start - cursor >= kShortestClipMs) clips.push_back(clip(cursor, start));
    cursor = std::max(cursor, end);
  }
  if (duration_ms >= cursor && duration_ms - cursor >= kShortestClipMs) clips.push_back(clip(cursor, duration_ms));
  // A source shorter than 100 ms ends here as well, even with no rejected range.
  if (clips.empty()) return std::unexpected(all_footage_rejected());
  return clips;
}

BubblePixels default_bubble_pixels(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t frame_height = std::max<std::uint32_t>(height, 2);
  // For 1366 × 768 this gives 273, made even as 272, and a height of 204. For a width of 10 it
  // gives 2, and the height of 1 is raised to 2.
  std::uint32_t w = floor_u32(0.2 * width);
  if (w < 3) w = 2;
  w = std::min<std::uint32_t>(w, 384);
  w -= w % 2;
  std::uint32_t h = floor_u32(0.75 * w);
  // std::clamp needs its lower bound not to exceed the upper one, which is why frame_height was
  // raised to at least 2.
  h = std::clamp<std::uint32_t>(h, 2, frame_height);
  h -= h % 2;
  if (h < 3) h = 2;
  return {w, h};
}

types::NormalizedRect default_camera_rect(std::uint32_t width, std::uint32_t height, CameraPosition position) {
  // The lower bounds keep the divisions below away from zero, and the height uses the same minimum
  // as default_bubble_pixels.
  const double frame_w = std::max<std::uint32_t>(width, 1);
  const double frame_h = std::max<std::uint32_t>(height, 2);
  const auto bubble = default_bubble_pixels(width, height);
  // At most half the free space on the tighter axis, so the bubble stays inside the frame. At 1920
  // × 1080 the bubble is 384 × 288 and the margin 24, which puts a right-hand bubble at x = 1 −
  // 0.0125 − 0.2 = 0.7875. Zero replaces a negative margin when the frame is narrower than the
  // bubble.
  const double margin =
      std::clamp(std::min((frame_w - bubble.width) / 2.0, (frame_h - bubble.height) / 2.0), 0.0, 24.0);
  const double w = bubble.width / frame_w;
  const double h = bubble.height / frame_h;
  const double mx = margin / frame_w;
  const double my = margin / frame_h;
  const bool right = position == CameraPosition::top_right || position == CameraPosition::bottom_right;
  const bool bottom = position == CameraPosition::bottom_left || position == CameraPosition::bottom_right;
  return {right ? 1 - mx - w : mx, bottom ? 1 - my - h : my, w, h};
}

types::VideoCameraLayer default_camera_layer(const types::VideoEditSource& source, CameraPosition position) {
  types::VideoCameraLayer layer;
  layer.visible = true;
  layer.rect = default_camera_rect(source.width_pixels, source.height_pixels, position);
  layer.shape = types::VideoCameraShape::rounded;
  return layer;
}

types::VideoOutputVersion default_output_version(const types::VideoEditSource& source,
                                                 const types::NormalizedCrop& crop, std::string name) {
  // Half of 1366 pixels is 683 and becomes 682; an extent that rounds down to 0 or 1 becomes 2.
  const auto even_side = [](double extent, std::uint32_t pixels) {
    std::uint32_t side = std::max<std::uint32_t>(floor_u32(extent * pixels), 2);
    return side - side % 2;
  };
  types::VideoOutputVersion version;
  version.id = fresh_id();
  version.name = std::move(name);
  version.camera_anchor = types::VideoLayerAnchor::content;
  version.shortcut_anchor = types::VideoLayerAnchor::canvas;
  auto& canvas = version.canvas;
  canvas.preset = types::VideoCanvasPreset::original;
  canvas.width_pixels = even_side(crop.width, source.width_pixels);
  canvas.height_pixels = even_side(crop.height, source.height_pixels);
  canvas.content_mode = types::VideoCanvasContentMode::fit;
  canvas.manual_scale = 1;
  canvas.background = {types::VideoCanvasBackgroundKind::solid, "#111827FF", "#334155FF", 135};
  canvas.safe_area = types::VideoSafeArea::none;
  return version;
}

}  // namespace velmora::editor::commands
