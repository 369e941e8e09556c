/*
 * Computes window placement from monitor rectangles in physical pixels and window sizes in logical
 * points. plan_fit sizes and places a new window on one monitor, while bring_back_on_screen
 * decides whether an existing window is visible enough and centres it on a target if not. Neither
 * keeps state.
 */
#include "shell/window_presentation/geometry.h"

#include <algorithm>
#include <cmath>

namespace velmora::shell::window_presentation {
namespace {

constexpr double kHorizontalMargin = 48;
constexpr double kVerticalMargin = 88;
constexpr double kVisualDrop = 40;
constexpr double kMinimumVisibleShare = 0.3;

// Coordinates are widened before they are added or multiplied, so large values do not overflow
// int. Rectangles that merely touch give 0.
long long overlap_area(const PhysicalRect& a, const PhysicalRect& b) {
  long long left = std::max<long long>(a.x, b.x);
  long long top = std::max<long long>(a.y, b.y);
  long long right = std::min<long long>(static_cast<long long>(a.x) + a.width, static_cast<long long>(b.x) + b.width);
  long long bottom =
      std::min<long long>(static_cast<long long>(a.y) + a.height, static_cast<long long>(b.y) + b.height);
  if (right <= left || bottom <= top) return 0;
  return (right - left) * (bottom - top);
}

}  // namespace

FitPlan plan_fit(const MonitorInfo& monitor, const WindowSizes& sizes) {
  const PhysicalRect& work = monitor.work_area;
  const double g = std::max(monitor.scale, 1.0);
  // A 1280 x 800 work area at scale 1 leaves 1232 x 712, so a preferred 1040 x 720 becomes 1040 x
  // 712. The floor of 1 keeps the size positive on a tiny work area.
  const double available_width = std::max(work.width / g - kHorizontalMargin, 1.0);
  const double available_height = std::max(work.height / g - kVerticalMargin, 1.0);
  FitPlan plan;
  plan.size = {std::min(sizes.preferred_width, available_width), std::min(sizes.preferred_height, available_height)};
  // The minimum may not exceed the chosen size, or it would push the window back beyond the work
  // area.
  plan.min_size = {std::min(sizes.min_width, plan.size.width), std::min(sizes.min_height, plan.size.height)};
  // lround rounds halves away from zero; integer division truncates towards zero.
  const long long width_px = std::lround(plan.size.width * g);
  // The extra 40 points count into the height being centred: 600 points on an 800 px work area at
  // scale 1 start (800 - 640) / 2 = 80 px down.
  const long long height_px = std::lround((plan.size.height + kVisualDrop) * g);
  plan.position = {static_cast<int>(work.x + (work.width - width_px) / 2),
                   static_cast<int>(work.y + (work.height - height_px) / 2)};
  return plan;
}

std::optional<PhysicalPoint> bring_back_on_screen(const PhysicalRect& window, std::span<const MonitorInfo> monitors,
                                                  const std::optional<MonitorInfo>& target) {
  // An empty window skips the share test, which would divide by zero, and goes straight to
  // centring.
  if (window.width != 0 && window.height != 0) {
    const double area = static_cast<double>(window.width) * window.height;
    for (const MonitorInfo& monitor : monitors) {
      // One monitor alone must show the share: 25 % on each of two does not add up. Full bounds
      // are used, so the part under a panel counts as visible.
      if (overlap_area(window, monitor.bounds) / area >= kMinimumVisibleShare) return std::nullopt;
    }
  }
  // nullopt also means there was nowhere to move the window.
  if (!target) return std::nullopt;
  const PhysicalRect& work = target->work_area;
  // A window larger than the work area lands on its top left corner instead of at a negative
  // offset.
  return PhysicalPoint{work.x + std::max(0, work.width - window.width) / 2,
                       work.y + std::max(0, work.height - window.height) / 2};
}

}  // namespace velmora::shell::window_presentation
