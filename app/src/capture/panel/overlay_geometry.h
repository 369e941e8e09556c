#pragma once
// The arithmetic of covering a display with an overlay on X11: the checks of a
// requested frame, the conversion from points of the global desktop space to
// root-window pixels (the inverse of the listing's rule: the RandR primary's
// origin added, times the scale) and the read-back comparison.

#include <cstdint>
#include <optional>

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

}  // namespace velmora::capture::panel
