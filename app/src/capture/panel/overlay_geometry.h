#pragma once
// The arithmetic of covering a display with an overlay: on X11 the checks of a
// requested frame, the conversion from points of the global desktop space to
// root-window pixels (the inverse of the listing's rule: the RandR primary's
// origin added, times the scale) and the read-back comparison; on Wayland the
// monitor a frame stands for.

#include <cstdint>
#include <cstddef>
#include <optional>
#include <span>

#include "capture/overlay/capture_ports.h"

namespace velmora::capture::panel {

// Root-window pixels.
struct RootRect {
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  bool operator==(const RootRect&) const = default;
};

// The RandR primary monitor (else the first) in root pixels, and the scale.
struct PointsSpace {
  std::int32_t origin_x = 0, origin_y = 0;
  double primary_height_points = 0;
  double scale = 1;
};

inline constexpr double kCoverLimit = 1'000'000;
inline constexpr double kReadBackTolerance = 0.5;  // points

// The frame in root pixels, or none when the frame or the space is out of range.
std::optional<RootRect> root_rect_for(const capture::overlay::PointsFrame& frame, const PointsSpace& space);

// Whether the window's read-back geometry (root pixels) matches the frame.
bool covers(const capture::overlay::PointsFrame& frame, const RootRect& read_back, const PointsSpace& space);

// A rectangle in GDK's own units, which GTK sizes and places windows in: root
// pixels over the window scale (GDK_SCALE, or the desktop's
// Gdk/WindowScalingFactor), one scale for the whole X screen.
struct GdkUnitsRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const GdkUnitsRect&) const = default;
};

// The smallest rectangle of GDK units that holds `root` at that window scale
// (a scale below 1 counts as 1).
GdkUnitsRect gdk_units_for(const RootRect& root, int window_scale);

// A monitor as a Wayland compositor lays it out: logical pixels of the global
// space, which are the listing's points there.
struct LogicalRect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const LogicalRect&) const = default;
};

// The index of the monitor whose rectangle the frame (points from the top left
// of `monitors[primary]`) is, within the read-back tolerance; none when no
// monitor is, or the frame or `primary` is out of range.
std::optional<std::size_t> monitor_covering(const capture::overlay::PointsFrame& frame,
                                            std::span<const LogicalRect> monitors, std::size_t primary);

}  // namespace velmora::capture::panel
