/*
 * Computes pixel positions for the control bar and the quick editor from a monitor's work area and
 * scale, and builds window shapes as lists of rectangles. For the positions, lengths in points are
 * scaled and rounded first, the sums run in 64 bits, and the result is narrowed to 32 bits last.
 * The functions share no state and may be called in any order.
 */
#include "recording/windows/window_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velmora::recording::windows {
namespace {

// Rounds half away from zero and saturates to the 32-bit range; NaN gives 0.
std::int64_t rounded(double value) {
  if (std::isnan(value)) return 0;
  // Keeps the cast to 64 bits defined and leaves room for the sums that follow; the narrowing to
  // 32 bits is left to clamp32.
  constexpr double kLimit = 9.0e15;
  return static_cast<std::int64_t>(std::round(std::clamp(value, -kLimit, kLimit)));
}

int clamp32(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                   std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

PhysicalPoint control_bar_position(const MonitorInfo& monitor) {
  const auto& work = monitor.work_area;
  const double s = monitor.scale;
  const std::int64_t m = rounded(kControlBarMargin * s);
  const std::int64_t w = rounded(kControlBarSize.width * s);
  const std::int64_t h = rounded(kControlBarSize.height * s);
  // A 1920 x 1080 work area at 0,0 and scale 1 gives 1920 - 460 - 24 = 1436 and 1080 - 24 - 96 =
  // 960. One narrower than 484 pixels gives its own left edge.
  const std::int64_t left = std::max<std::int64_t>(std::int64_t{work.x} + work.width - w - m, work.x);
  const std::int64_t top = std::max<std::int64_t>(std::int64_t{work.y} + work.height - m - h, work.y);
  return PhysicalPoint{clamp32(left), clamp32(top)};
}

PhysicalPoint control_bar_position(const MonitorInfo& monitor, const PhysicalRect& recorded) {
  const PhysicalPoint corner = control_bar_position(monitor);
  const auto& work = monitor.work_area;
  const double s = monitor.scale;
  const std::int64_t m = rounded(kControlBarMargin * s);
  const std::int64_t w = rounded(kControlBarSize.width * s);
  const std::int64_t h = rounded(kControlBarSize.height * s);
  const std::int64_t left = std::int64_t{work.x} + m, right = corner.x;
  const std::int64_t top = std::int64_t{work.y} + m, bottom = corner.y;
  const std::int64_t candidates[][2] = {{right, bottom}, {left, bottom}, {right, top}};
  // Edges that merely touch count as clear. With the right half of a 1920 x 1080 area recorded,
  // the bar at 1436 overlaps, but at the bottom left it ends at 484, before 960.
  auto clear = [&](std::int64_t x, std::int64_t y) {
    return x + w <= recorded.x || recorded.x + std::int64_t{recorded.width} <= x || y + h <= recorded.y ||
           recorded.y + std::int64_t{recorded.height} <= y;
  };
  for (const auto& [x, y] : candidates) {
    if (clear(x, y)) return PhysicalPoint{clamp32(x), clamp32(y)};
  }
  return corner;
}

EditorPlan completed_editor_plan(const MonitorInfo& monitor) {
  const auto& work = monitor.work_area;
  // A scale below 1, zero included, counts as 1, so the divisions below are defined.
  const double s = std::max(monitor.scale, 1.0);
  const double available_width = std::max(work.width / s - 48, 1.0);
  const double available_height = std::max(work.height / s - 88, 1.0);
  EditorPlan plan;
  // A 1920 x 1080 work area at scale 2 offers 912 x 452 points, so the editor is 720 x 452 and,
  // with its title bar, 1440 x 984 pixels at 240,48.
  plan.size = {std::min(available_width, 720.0), std::min(available_height, 480.0)};
  plan.min_size = {std::min(available_width, 600.0), std::min(available_height, 360.0)};
  const std::int64_t outer_width = rounded(s * plan.size.width);
  const std::int64_t outer_height = rounded(s * (plan.size.height + 40));
  // Integer halves truncate toward zero; the sums cannot leave 64 bits.
  const std::int64_t left = std::int64_t{work.x} + (std::int64_t{work.width} - outer_width) / 2;
  const std::int64_t top = std::int64_t{work.y} + (std::int64_t{work.height} - outer_height) / 2;
  plan.position = {clamp32(left), clamp32(top)};
  return plan;
}

std::vector<PhysicalRect> ring_shape(int width, int height, int thickness) {
  if (width <= 0 || height <= 0) return {};
  if (thickness <= 0) return {};
  // At twice the thickness the side bands would already meet and leave no inside.
  if (width <= 2 * thickness || height <= 2 * thickness) return {PhysicalRect{0, 0, width, height}};
  const int inner = height - 2 * thickness;
  // The side bands start below the top one and end above the bottom one, so corners are not
  // covered twice: 100 x 50 with thickness 3 has sides 44 high.
  return {PhysicalRect{0, 0, width, thickness}, PhysicalRect{0, thickness, thickness, inner},
          PhysicalRect{width - thickness, thickness, thickness, inner},
          PhysicalRect{0, height - thickness, width, thickness}};
}

std::vector<PhysicalRect> rounded_panel_shape(int width, int height, int inset, int radius) {
  const int panel_width = width - 2 * inset;
  const int panel_height = height - 2 * inset;
  if (panel_width <= 0 || panel_height <= 0) return {};
  // At most half the shorter side, so the cuts from left and right cannot cross.
  const double r = std::clamp(radius, 0, std::min(panel_width, panel_height) / 2);
  std::vector<PhysicalRect> rows;
  for (int row = 0; row < panel_height; ++row) {
    // Distance of the row's centre line from the corner circles' centres.
    double dy = 0;
    if (row < r) dy = r - row - 0.5;
    else if (row >= panel_height - r) dy = row - (panel_height - r) + 0.5;
    // With radius 10, row 0 has dy 9.5 and is cut by 7 pixels; row 9 has dy 0.5 and is not cut.
    const int cut = dy > 0 ? static_cast<int>(std::lround(r - std::sqrt(std::max(0.0, r * r - dy * dy)))) : 0;
    PhysicalRect next{inset + cut, inset + row, panel_width - 2 * cut, 1};
    // Rows of equal span grow the previous rectangle, so the straight middle becomes one rectangle
    // instead of one per row.
    if (!rows.empty() && rows.back().x == next.x && rows.back().width == next.width) {
      ++rows.back().height;
      continue;
    }
    rows.push_back(next);
  }
  return rows;
}

}  // namespace velmora::recording::windows
