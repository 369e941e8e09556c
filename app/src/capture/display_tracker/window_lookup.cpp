/*
 * Finds displays and windows by scanning the caller's lists and returns pointers into them, so a
 * result must not outlive its list. Both window lookups share one front-most selection and differ
 * only in their filter.
 */
#include "capture/display_tracker/window_lookup.h"

namespace velmora::capture::display_tracker {

namespace {

bool candidate(const WindowInfo& w) { return w.owner_pid > 0 && w.is_capture_candidate(); }

template <class Keep>
const WindowInfo* frontmost(std::span<const WindowInfo> windows, Keep keep) {
  const WindowInfo* best = nullptr;
  for (const auto& w : windows) {
    if (!candidate(w) || !keep(w)) continue;
    // The strict comparison keeps the earlier window on a tie: z-indexes 3, 1, 1 select the second
    // entry.
    if (best == nullptr || w.z_index < best->z_index) best = &w;
  }
  return best;
}

}  // namespace

bool contains_point(const Rect& frame, Point p) {
  // With displays spanning 0 to 1920 and 1920 to 3840, x = 1920 matches only the second.
  return frame.x <= p.x && p.x < frame.x + frame.width && frame.y <= p.y && p.y < frame.y + frame.height;
}

const DisplayInfo* display_at(std::span<const DisplayInfo> displays, Point p) {
  for (const auto& d : displays) {
    if (contains_point(d.frame_points, p)) return &d;
  }
  return nullptr;
}

const WindowInfo* capture_window_at_pointer(std::span<const WindowInfo> windows, std::string_view display_id,
                                            Point p) {
  return frontmost(windows,
                   [&](const WindowInfo& w) { return w.display_id == display_id && contains_point(w.frame_points, p); });
}

const WindowInfo* frontmost_capture_window(std::span<const WindowInfo> windows) {
  return frontmost(windows, [](const WindowInfo&) { return true; });
}

}  // namespace velmora::capture::display_tracker
