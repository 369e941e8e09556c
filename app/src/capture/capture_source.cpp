/*
 * Compares rectangles and decides whether a remembered window can still be used. validate looks
 * the window up in the given list, then uses intersection to test the windows in front of it, so
 * its answer is only as current as that list.
 */
#include "capture/capture_source.h"

#include <cmath>

namespace velmora::capture::capture_source {

namespace {

bool positive_finite(double value) { return std::isfinite(value) && value > 0; }

bool usable_rect(const Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && positive_finite(r.width) && positive_finite(r.height);
}

bool same_frame(const Rect& a, const Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

std::optional<Rect> intersection(const Rect& a, const Rect& b) {
  // For {0, 0, 100, 100} and {60, 40, 100, 100} the corners are 60, 40 and 100, 100, giving {60,
  // 40, 40, 60}. Rectangles that are apart or only touch get a negative or zero size and are
  // refused below.
  double x0 = std::fmax(a.x, b.x);
  double y0 = std::fmax(a.y, b.y);
  double x1 = std::fmin(a.x + a.width, b.x + b.width);
  double y1 = std::fmin(a.y + a.height, b.y + b.height);
  Rect out{x0, y0, x1 - x0, y1 - y0};
  if (!std::isfinite(out.x) || !std::isfinite(out.y)) return std::nullopt;
  if (!positive_finite(out.width) || !positive_finite(out.height)) return std::nullopt;
  return out;
}

bool contains(const Rect& outer, const Rect& inner) {
  if (!usable_rect(outer) || !usable_rect(inner)) return false;
  return outer.y <= inner.y && outer.x <= inner.x && outer.x + outer.width >= inner.x + inner.width &&
         outer.y + outer.height >= inner.y + inner.height;
}

bool CaptureSource::validate(std::span<const WindowInfo> windows) const {
  if (windows.empty()) return false;
  const WindowInfo* found = nullptr;
  for (const auto& w : windows) {
    if (w.id == window.id && w.owner_pid == window.owner_pid && w.display_id == window.display_id &&
        w.title == window.title && w.is_capture_candidate() && same_frame(w.frame_points, window.frame_points)) {
      found = &w;
      break;
    }
  }
  if (found == nullptr) return false;
  for (const auto& w : windows) {
    // A lower z_index is further forward; windows level with or behind the found one cannot cover
    // it.
    if (w.id == found->id || !w.is_capture_candidate() || w.z_index >= found->z_index) continue;
    if (intersection(w.frame_points, rect_points)) return false;
  }
  return true;
}

}  // namespace velmora::capture::capture_source
