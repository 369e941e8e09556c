/*
 * Normalizes a point against a capture rectangle after turning negative sizes into positive ones,
 * and gives nothing for unusable numbers or points outside.
 */
#include "recording/interaction_coordinate_mapper.h"

#include <cmath>

namespace velmora::native::recording::InteractionCoordinateMapper {

std::optional<GlobalPoint> top_left_normalized_point(const GlobalPoint& global, const image::RectF& capture_rect) {
  double min_x = capture_rect.x, min_y = capture_rect.y;
  double width = capture_rect.width, height = capture_rect.height;
  // A negative width extends left of x: x = 100 with width -40 becomes x = 60 with width 40.
  if (width < 0) {
    min_x += width;
    width = -width;
  }
  if (height < 0) {
    min_y += height;
    height = -height;
  }
  // Zero sizes are refused here, before the divisions below.
  if (!std::isfinite(global.x) || !std::isfinite(global.y) || !std::isfinite(min_x) || !std::isfinite(min_y) ||
      !std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0))
    return std::nullopt;
  if (global.x < min_x || global.x > min_x + width || global.y < min_y || global.y > min_y + height)
    return std::nullopt;
  // Rounding of the subtraction must not push a point on the far edge past 1.
  return GlobalPoint{std::fmin(1.0, (global.x - min_x) / width), std::fmin(1.0, (global.y - min_y) / height)};
}

}  // namespace velmora::native::recording::InteractionCoordinateMapper
