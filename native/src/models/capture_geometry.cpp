/*
 * Answers geometric questions about windows and displays with stateless functions over rectangles.
 * The eligibility rule settles the layer first, then relies on the finite-and-positive test before
 * it compares sizes, while the display rule measures overlap areas itself and does not go through
 * the intersection function.
 */
#include "models/capture_geometry.h"

#include <algorithm>
#include <cmath>

namespace velmora::native::models {

bool is_finite_and_positive(const Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height) &&
         r.width > 0 && r.height > 0;
}

std::optional<Rect> intersection(const Rect& a, const Rect& b) {
  const double left = std::max(a.x, b.x);
  const double top = std::max(a.y, b.y);
  const double right = std::min(a.x + a.width, b.x + b.width);
  const double bottom = std::min(a.y + a.height, b.y + b.height);
  // Written as negated comparisons so that an edge that came out as NaN also gives no overlap.
  if (!(left < right) || !(top < bottom)) return std::nullopt;
  return Rect{left, top, right - left, bottom - top};
}

bool is_eligible_window(std::int64_t layer, const Rect& frame) {
  if (layer < 0 || layer > kMaxEligibleLayer) return false;
  if (layer == 20 || layer == 24 || layer == 25) return false;
  if (!is_finite_and_positive(frame)) return false;
  return layer == 0 || (frame.width >= 8 && frame.height >= 8);
}

std::optional<std::string> display_id_for(const Rect& window_frame, std::span<const DisplayInfo> displays) {
  std::optional<std::string> chosen;
  double chosen_area = 0;
  for (const DisplayInfo& display : displays) {
    const Rect& d = display.frame_points;
    const double width = std::min(window_frame.x + window_frame.width, d.x + d.width) - std::max(window_frame.x, d.x);
    const double height =
        std::min(window_frame.y + window_frame.height, d.y + d.height) - std::max(window_frame.y, d.y);
    // Each side is clamped before the product: gaps of -10 and -10 would otherwise multiply to an
    // area of 100.
    const double area = std::max(width, 0.0) * std::max(height, 0.0);
    if (area > chosen_area) {
      chosen = display.id;
      chosen_area = area;
    }
  }
  return chosen;
}

}  // namespace velmora::native::models
