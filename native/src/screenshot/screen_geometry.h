#pragma once
// Arithmetic between the root window's pixels and the points of the global
// desktop space the capture records use. Points have their origin at the top
// left of the primary display and are pixels divided by the screen's scale;
// X11 has one scale for the whole screen (from Xft.dpi, core/points_scale.h), so every display
// shares it; a Wayland desktop's scaled output has more pixels of its own
// than root pixels (ScreenMonitor::pixel_scale), and a larger scale factor.

#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "models/capture_model.h"
#include "models/model_validation_error.h"
#include "screenshot/screen.h"

namespace velmora::native::screenshot {

// The value of the `Xft.dpi` resource in RESOURCE_MANAGER text, when it is a
// positive finite number.
std::optional<double> dpi_from_resources(std::string_view resources);

// DPI / 96, else the whole GDK_SCALE, else 1 (core/points_scale.h).
double scale_for_dpi(std::optional<double> dpi);

// The monitor flagged primary, else the first; none for an empty list.
std::optional<std::size_t> primary_index(std::span<const ScreenMonitor> monitors);

// The display record of one monitor, placed relative to the primary's
// top-left. Refuses empty monitors and a scale that is not finite and
// positive.
std::expected<models::DisplayInfo, models::ModelValidationError> display_for(const ScreenMonitor& monitor,
                                                                             const ScreenMonitor& primary,
                                                                             double scale);

// The monitor's own pixel size: its root pixels times its pixel_scale, the
// display record's pixel size (its scale factor is that over its points).
models::Size own_pixels(const ScreenMonitor& monitor);

// Root pixels to points.
models::Rect points_for(const PixelRect& pixels, const ScreenMonitor& primary, double scale);

// The root pixels to grab for `source` (points relative to the display's top
// left) of `monitor`: widened to whole pixels, then clamped to the monitor so
// a rounding at an edge never reads a neighbour's pixels. Empty when nothing
// of the monitor is left.
std::optional<PixelRect> crop_on_monitor(const models::Rect& source, const ScreenMonitor& monitor, double scale);

// The window layer for a role: 0 for ordinary windows, the levels a floating
// panel, a menu or a dock would have elsewhere, and a negative level for the
// desktop so it is never listed.
std::int64_t layer_for(WindowRole role, bool keep_above);

}  // namespace velmora::native::screenshot
