#pragma once
// Root-window pixels and global points on X11, by the listing's rule: points
// start at the primary monitor's top left and are pixels divided by the one
// screen scale (core/points_scale.h).

#include <memory>
#include <optional>
#include <string_view>

#include "platform/types.h"

namespace velmora::platform::linux {

struct ScreenGeometry {
  double origin_x = 0;  // root pixels of the primary monitor's top left
  double origin_y = 0;
  double scale = 1;  // pixels per point

  platform::types::Rect to_points(double x, double y, double width, double height) const;
  double pixel_x(double points) const { return points * scale + origin_x; }
  double pixel_y(double points) const { return points * scale + origin_y; }
};

std::optional<double> dpi_from_resources(std::string_view resources);

// Reads the geometry afresh from the X display on every call, over one
// connection kept open between calls (opened again after it fails).
class ScreenGeometryReader {
 public:
  ScreenGeometryReader();
  ~ScreenGeometryReader();
  ScreenGeometryReader(const ScreenGeometryReader&) = delete;
  ScreenGeometryReader& operator=(const ScreenGeometryReader&) = delete;

  // None when the display cannot be reached.
  std::optional<ScreenGeometry> read();

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace velmora::platform::linux
