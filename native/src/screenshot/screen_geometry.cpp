/*
 * Converts between root-window pixels and points, and picks the scale, primary monitor and window
 * layer that go with them. The resource text yields a DPI, the DPI a scale, and that scale divides
 * pixels into points for displays and multiplies points back into pixels for crops. Positions in
 * points count from the primary monitor's corner, while a crop's source counts from its own
 * monitor's. The functions share no state.
 */
#include "screenshot/screen_geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/points_scale.h"

namespace velmora::native::screenshot {
namespace {

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

}  // namespace

std::optional<double> dpi_from_resources(std::string_view resources) {
  std::optional<double> dpi;
  while (!resources.empty()) {
    const auto end = resources.find('\n');
    std::string_view line = resources.substr(0, end);
    // A last line without a newline takes all the remaining text, and emptying the view then ends
    // the loop.
    resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || trim(line.substr(0, colon)) != "Xft.dpi") continue;
    const std::string_view text = trim(line.substr(colon + 1));
    double value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Like the resource database, a later line overrides an earlier one.
    if (ec == std::errc{} && ptr == text.data() + text.size() && std::isfinite(value) && value > 0) {
      dpi = value;
    } else {
      // A later unusable value also clears an earlier good one: "Xft.dpi: 120" followed by
      // "Xft.dpi: 120x" gives none, since the number must fill the whole text.
      dpi.reset();
    }
  }
  return dpi;
}

double scale_for_dpi(std::optional<double> dpi) { return core::x11_points_scale(dpi); }

// The first monitor flagged primary wins; with none flagged it is the first in the list, and only
// an empty list gives none.
std::optional<std::size_t> primary_index(std::span<const ScreenMonitor> monitors) {
  if (monitors.empty()) return std::nullopt;
  for (std::size_t i = 0; i < monitors.size(); ++i)
    if (monitors[i].is_primary) return i;
  return 0;
}

// An unusable pixel scale gives a zero size, which display_for turns into invalidDisplayGeometry.
models::Size own_pixels(const ScreenMonitor& monitor) {
  if (!std::isfinite(monitor.pixel_scale) || !(monitor.pixel_scale > 0)) return {0, 0};
  return {std::llround(static_cast<double>(monitor.bounds.width) * monitor.pixel_scale),
          std::llround(static_cast<double>(monitor.bounds.height) * monitor.pixel_scale)};
}

// A monitor left of or above the primary gets negative coordinates: x 0 with the primary at 1920
// and scale 2 gives -960. The scale must not be zero; display_for checks it before calling.
models::Rect points_for(const PixelRect& pixels, const ScreenMonitor& primary, double scale) {
  return {static_cast<double>(pixels.x - primary.bounds.x) / scale,
          static_cast<double>(pixels.y - primary.bounds.y) / scale, static_cast<double>(pixels.width) / scale,
          static_cast<double>(pixels.height) / scale};
}

std::expected<models::DisplayInfo, models::ModelValidationError> display_for(const ScreenMonitor& monitor,
                                                                             const ScreenMonitor& primary,
                                                                             double scale) {
  using models::ModelValidationError;
  if (!std::isfinite(scale) || scale <= 0 || monitor.bounds.width <= 0 || monitor.bounds.height <= 0)
    return std::unexpected(ModelValidationError::invalidDisplayGeometry);
  models::DisplayInfo d;
  d.id = monitor.id;
  d.frame_points = points_for(monitor.bounds, primary, scale);
  // The monitor's own pixel count, not ceil(points x scale): dividing and
  // multiplying again can land a hair above a whole number.
  d.pixel_size = own_pixels(monitor);
  if (d.pixel_size.width <= 0 || d.pixel_size.height <= 0)
    return std::unexpected(ModelValidationError::invalidDisplayGeometry);
  // Both scales are included: 1280 root pixels at scale 2 are 640 points, and with a pixel_scale
  // of 1.5 they are 1920 own pixels, so the factor is 3.
  d.scale_factor = static_cast<double>(d.pixel_size.width) / d.frame_points.width;
  const double vertical = static_cast<double>(d.pixel_size.height) / d.frame_points.height;
  // Each side is rounded on its own, so the two ratios may differ slightly: at scale 1 and
  // pixel_scale 1.5, 1001 by 1000 becomes 1502 by 1500, about 0.0005 apart.
  if (std::abs(d.scale_factor - vertical) > 0.001) return std::unexpected(ModelValidationError::inconsistentDisplayScale);
  // Compares every field rather than the flag, so a primary chosen only by list order is marked
  // too.
  d.is_primary = monitor == primary;
  return d;
}

std::optional<PixelRect> crop_on_monitor(const models::Rect& source, const ScreenMonitor& monitor, double scale) {
  if (!std::isfinite(source.x) || !std::isfinite(source.y) || !std::isfinite(source.width) ||
      !std::isfinite(source.height) || !std::isfinite(scale) || scale <= 0)
    return std::nullopt;
  // Edges round outwards to keep partly covered pixels: x 10.3 and width 5 at scale 1.5 span 15.45
  // to 22.95, which becomes 15 to 23.
  const double left = std::floor(source.x * scale), top = std::floor(source.y * scale);
  const double right = std::ceil((source.x + source.width) * scale);
  const double bottom = std::ceil((source.y + source.height) * scale);
  const double w = static_cast<double>(monitor.bounds.width), h = static_cast<double>(monitor.bounds.height);
  // Clamping happens in doubles, before the integer casts, so a huge source cannot overflow them.
  // A source wholly outside the monitor collapses to nothing and gives none.
  const double l = std::clamp(left, 0.0, w), t = std::clamp(top, 0.0, h);
  const double r = std::clamp(right, 0.0, w), b = std::clamp(bottom, 0.0, h);
  if (r <= l || b <= t) return std::nullopt;
  return PixelRect{monitor.bounds.x + static_cast<std::int64_t>(l), monitor.bounds.y + static_cast<std::int64_t>(t),
                   static_cast<std::int64_t>(r - l), static_cast<std::int64_t>(b - t)};
}

// keep_above matters only for normal windows and dialogs; the other roles have a fixed layer.
std::int64_t layer_for(WindowRole role, bool keep_above) {
  switch (role) {
    case WindowRole::desktop: return -2'147'483'623;
    case WindowRole::dock: return 20;
    case WindowRole::menu: return 101;
    case WindowRole::tooltip: return 102;
    case WindowRole::notification: return 23;
    case WindowRole::utility:
    case WindowRole::toolbar:
    case WindowRole::splash: return 3;
    case WindowRole::normal:
    case WindowRole::dialog: return keep_above ? 3 : 0;
  }
  return 0;
}

}  // namespace velmora::native::screenshot
