/*
 * Converts a requested frame in points into X11 root pixels, compares a window's read-back
 * geometry with that frame, and picks the Wayland monitor a frame names. On X11 a frame passes
 * through root_rect_for, its pixel result can be turned into GDK units by gdk_units_for, and
 * covers undoes the points conversion to compare. The functions are pure and keep no state, and
 * input out of range gives an empty result or false.
 */
#include "capture/panel/overlay_geometry.h"

#include <cmath>

namespace velmora::capture::panel {
namespace {

// The limit is inclusive and applies to both signs; NaN and infinities fail.
bool finite_within(double v, double limit) { return std::isfinite(v) && std::fabs(v) <= limit; }

}  // namespace

// With an origin of 1920 and a scale of 2, a frame at x 10 and 100 wide becomes x 1940, width 200.
std::optional<RootRect> root_rect_for(const capture::overlay::PointsFrame& frame, const PointsSpace& space) {
  if (!finite_within(frame.x, kCoverLimit) || !finite_within(frame.y, kCoverLimit)) return std::nullopt;
  if (!finite_within(frame.width, kCoverLimit) || !(frame.width > 0)) return std::nullopt;
  if (!finite_within(frame.height, kCoverLimit) || !(frame.height > 0)) return std::nullopt;
  // The primary's height takes no part in the arithmetic below, yet a space without a plausible
  // one is refused.
  if (!std::isfinite(space.primary_height_points) || !(space.primary_height_points > 0) ||
      space.primary_height_points > kCoverLimit)
    return std::nullopt;
  if (!std::isfinite(space.scale) || !(space.scale > 0)) return std::nullopt;
  const double x = std::round(space.origin_x + frame.x * space.scale);
  const double y = std::round(space.origin_y + frame.y * space.scale);
  const double w = std::round(frame.width * space.scale);
  const double h = std::round(frame.height * space.scale);
  // X11 coordinates are 16-bit on the wire.
  if (std::fabs(x) > 32767 || std::fabs(y) > 32767 || w < 1 || h < 1 || w > 65535 || h > 65535) return std::nullopt;
  // The range check above is what makes these narrowing casts well defined.
  return RootRect{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::uint32_t>(w),
                  static_cast<std::uint32_t>(h)};
}

// Compares in points, so the allowance in pixels grows with the scale: at scale 2 one pixel off is
// 0.5 points and passes, at scale 1 it fails.
bool covers(const capture::overlay::PointsFrame& frame, const RootRect& read_back, const PointsSpace& space) {
  if (!(space.scale > 0)) return false;
  const double x = (read_back.x - space.origin_x) / space.scale;
  const double y = (read_back.y - space.origin_y) / space.scale;
  const double w = read_back.width / space.scale;
  const double h = read_back.height / space.scale;
  return std::fabs(x - frame.x) <= kReadBackTolerance && std::fabs(y - frame.y) <= kReadBackTolerance &&
         std::fabs(w - frame.width) <= kReadBackTolerance && std::fabs(h - frame.height) <= kReadBackTolerance;
}

GdkUnitsRect gdk_units_for(const RootRect& root, int window_scale) {
  // 64 bits keep x plus width from overflowing.
  const std::int64_t s = window_scale > 1 ? window_scale : 1;
  // Integer division truncates towards zero, so negative values need their own branch. At scale 2,
  // x -3 and width 5 give left -2 and right 1, hence width 3.
  auto floor_div = [s](std::int64_t v) { return v >= 0 ? v / s : -((-v + s - 1) / s); };
  auto ceil_div = [s](std::int64_t v) { return v >= 0 ? (v + s - 1) / s : -(-v / s); };
  const std::int64_t left = floor_div(root.x), top = floor_div(root.y);
  const std::int64_t right = ceil_div(std::int64_t{root.x} + root.width);
  const std::int64_t bottom = ceil_div(std::int64_t{root.y} + root.height);
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left), static_cast<int>(bottom - top)};
}

std::optional<std::size_t> monitor_covering(const capture::overlay::PointsFrame& frame,
                                            std::span<const LogicalRect> monitors, std::size_t primary) {
  // Also refuses an empty monitor list.
  if (primary >= monitors.size()) return std::nullopt;
  if (!finite_within(frame.x, kCoverLimit) || !finite_within(frame.y, kCoverLimit)) return std::nullopt;
  if (!finite_within(frame.width, kCoverLimit) || !(frame.width > 0)) return std::nullopt;
  if (!finite_within(frame.height, kCoverLimit) || !(frame.height > 0)) return std::nullopt;
  const double x = monitors[primary].x + frame.x;
  const double y = monitors[primary].y + frame.y;
  auto near = [](double a, double b) { return std::fabs(a - b) <= kReadBackTolerance; };
  // The first match wins when monitors share a rectangle.
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const LogicalRect& m = monitors[i];
    if (near(m.x, x) && near(m.y, y) && near(m.width, frame.width) && near(m.height, frame.height)) return i;
  }
  return std::nullopt;
}

}  // namespace velmora::capture::panel
