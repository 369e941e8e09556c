/*
 * Checks editor hit regions given as fractions of the window, converts them to pixel rectangles
 * and keeps the newest accepted set for each window label. Validation and storage are separate
 * steps: storing compares revisions only and does not check the rectangles.
 */
#include "capture/editor_pointer/editor_regions.h"

#include <algorithm>
#include <cmath>


namespace velmora::capture::editor_pointer {

namespace {

bool finite_rect(const platform::types::Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}


}  // namespace

bool is_valid(const HitRegions& input) {
  if (input.version != 1 || input.revision < 1 || input.revision > kMaxRevision) return false;
  if (input.regions.size() > kMaxRegions) return false;
  return std::all_of(input.regions.begin(), input.regions.end(), [](const platform::types::Rect& r) {
    // The finite check comes first because an infinite or NaN value has no usable edge; the
    // tolerance admits sums that land slightly above 1.
    return finite_rect(r) && r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 &&
           r.x + r.width <= 1 + kEdgeTolerance && r.y + r.height <= 1 + kEdgeTolerance;
  });
}

std::optional<std::vector<PixelRect>> input_shape(const std::vector<platform::types::Rect>& regions,
                                                  std::uint32_t window_width, std::uint32_t window_height) {
  // No regions gives none, whereas regions that all collapse below give an empty list.
  if (regions.empty()) return std::nullopt;
  std::vector<PixelRect> out;
  out.reserve(regions.size());
  for (const auto& r : regions) {
    // In a window 100 pixels wide, x = 0.25 with width 0.5 gives left 25 and right 76, so 51
    // pixels. A full-width region would reach 101 and is capped at 100.
    double left = std::floor(r.x * window_width);
    double top = std::floor(r.y * window_height);
    // A region's right and bottom edges are inside too: the pixel they fall in
    // belongs to the shape (ceil alone would drop it for an edge on a pixel
    // boundary).
    double right = std::min<double>(std::floor((r.x + r.width) * window_width) + 1, window_width);
    double bottom = std::min<double>(std::floor((r.y + r.height) * window_height) + 1, window_height);
    left = std::max(left, 0.0);
    top = std::max(top, 0.0);
    if (!(left < right) || !(top < bottom)) continue;
    out.push_back({static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                   static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)});
  }
  return out;
}

bool EditorEntries::accept(const std::string& label, std::vector<platform::types::Rect> regions,
                           std::uint64_t revision) {
  auto it = entries_.find(label);
  // An equal revision is refused too, so a repeated or late update cannot replace the stored
  // regions.
  if (it != entries_.end() && it->second.revision >= revision) return false;
  entries_[label] = Entry{std::move(regions), revision};
  return true;
}

// Forgetting also drops the revision, so the label can start again from a low one.
bool EditorEntries::forget(const std::string& label) { return entries_.erase(label) > 0; }

const EditorEntries::Entry* EditorEntries::find(const std::string& label) const {
  auto it = entries_.find(label);
  return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace velmora::capture::editor_pointer
