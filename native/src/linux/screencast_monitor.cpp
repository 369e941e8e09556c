#include "linux/screencast_monitor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "screenshot/screen_geometry.h"

namespace velmora::native::linux_platform {

using screenshot::PixelRect;
using screenshot::ScreenMonitor;

namespace {

enum class Fit { none, exact, scaled };

// Whether a stream picture of `size` is a monitor of `bounds`: as it is, or
// one scale of it in both directions (a portal that reports device pixels).
Fit fit(const ScreenCastStreamGeometry::Size& size, const PixelRect& bounds) {
  if (bounds.width <= 0 || bounds.height <= 0 || size.width <= 0 || size.height <= 0) return Fit::none;
  if (size.width == bounds.width && size.height == bounds.height) return Fit::exact;
  const double across = static_cast<double>(size.width) / static_cast<double>(bounds.width);
  const double down = static_cast<double>(size.height) / static_cast<double>(bounds.height);
  // A fractional scale rounds each side to whole pixels on its own.
  const double slack = 1.0 / static_cast<double>(std::min(bounds.width, bounds.height));
  if (across > 1 && std::abs(across - down) <= slack) return Fit::scaled;
  return Fit::none;
}

}  // namespace

SharedMonitor shared_monitor(const ScreenCastStreamGeometry& stream, std::span<const ScreenMonitor> monitors,
                             std::string_view requested) {
  // A monitor the layout does not know any more: nothing to compare with.
  if (std::none_of(monitors.begin(), monitors.end(), [&](const ScreenMonitor& m) { return m.id == requested; }))
    return {};
  const auto verdict_for = [&](const ScreenMonitor& m) {
    return SharedMonitor{m.id == requested ? SharedMonitorVerdict::requested : SharedMonitorVerdict::other, m};
  };

  std::vector<const ScreenMonitor*> candidates;
  for (const Fit wanted : {Fit::exact, Fit::scaled}) {
    for (const ScreenMonitor& m : monitors)
      if (!stream.size || fit(*stream.size, m.bounds) == wanted) candidates.push_back(&m);
    if (!candidates.empty() || !stream.size) break;
  }
  if (candidates.empty()) return {};

  // The origin is every stream's position on some portals: only another
  // position names one output.
  if (stream.position && *stream.position != ScreenCastStreamGeometry::Point{}) {
    std::vector<const ScreenMonitor*> placed;
    for (const ScreenMonitor* m : candidates)
      if (m->bounds.x == stream.position->x && m->bounds.y == stream.position->y) placed.push_back(m);
    if (placed.size() == 1) return verdict_for(*placed.front());
  }
  if (candidates.size() == 1) return verdict_for(*candidates.front());
  // Several monitors look alike: the one asked for may be among them.
  if (std::any_of(candidates.begin(), candidates.end(), [&](const ScreenMonitor* m) { return m->id == requested; }))
    return {};
  return {SharedMonitorVerdict::other, std::nullopt};
}

PixelRect area_in_stream(const PixelRect& area, const std::optional<ScreenMonitor>& monitor, std::int32_t picture_width,
                         std::int32_t picture_height) {
  const models::Size own = monitor ? screenshot::own_pixels(*monitor) : models::Size{0, 0};
  const double across = own.width > 0 ? static_cast<double>(picture_width) / static_cast<double>(own.width) : 1;
  const double down = own.height > 0 ? static_cast<double>(picture_height) / static_cast<double>(own.height) : 1;
  // The slack keeps a product that lands a hair off a whole pixel from
  // growing the area by one.
  constexpr double kSlack = 1e-6;
  const auto low = [](double v) { return static_cast<std::int64_t>(std::floor(v + kSlack)); };
  const auto high = [](double v) { return static_cast<std::int64_t>(std::ceil(v - kSlack)); };
  const std::int64_t left = low(static_cast<double>(area.x) * across);
  const std::int64_t top = low(static_cast<double>(area.y) * down);
  const std::int64_t right = high(static_cast<double>(area.x + area.width) * across);
  const std::int64_t bottom = high(static_cast<double>(area.y + area.height) * down);
  return {left, top, std::max<std::int64_t>(1, right - left), std::max<std::int64_t>(1, bottom - top)};
}

}  // namespace velmora::native::linux_platform
