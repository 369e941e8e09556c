/*
 * Turns a fractional render size into whole pixels, or into nothing.
 */
#include "video_edit/surface_size.h"

#include <cmath>

#include "image/image.h"

namespace velmora::native::video_edit {

std::optional<SurfaceSize> surface_size(RenderSize size) {
  // Halves go away from zero: 0.5 becomes 1 and passes, 0.4 becomes 0 and is refused.
  const double w = std::round(size.width), h = std::round(size.height);
  const auto fits = [](double v) { return v >= 1 && v <= image::kMaxSide; };  // false for NaN
  if (!fits(w) || !fits(h)) return std::nullopt;
  return SurfaceSize{std::int32_t(w), std::int32_t(h)};
}

}  // namespace velmora::native::video_edit
