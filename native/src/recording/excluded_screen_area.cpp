/*
 * Keeps one region behind a mutex; set() replaces it whole, so contains() tests either the old or
 * the new one, never a mix.
 */
#include "recording/excluded_screen_area.h"

#include <cmath>

namespace velmora::native::recording {

void ExcludedScreenArea::set(PixelRegion region) {
  std::lock_guard lock(mutex_);
  region_ = std::move(region);
}

bool ExcludedScreenArea::contains(double x, double y) const {
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  // Floor puts -0.5 in pixel -1, where a plain cast would give 0.
  const auto px = static_cast<std::int64_t>(std::floor(x));
  const auto py = static_cast<std::int64_t>(std::floor(y));
  std::lock_guard lock(mutex_);
  for (const PixelRect& r : region_)
    if (px >= r.x && py >= r.y && px < r.x + r.width && py < r.y + r.height) return true;
  return false;
}

}  // namespace velmora::native::recording
