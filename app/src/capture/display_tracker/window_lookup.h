#pragma once
// Which display and which capture window lie under a point of the global
// desktop space. Displays and windows are half-open rectangles: the left and top
// edges belong to them, the right and bottom edges to their neighbours.

#include <optional>
#include <span>

#include "platform/types.h"

namespace velmora::capture::display_tracker {

using platform::types::DisplayInfo;
using platform::types::Rect;
using platform::types::WindowInfo;

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

bool contains_point(const Rect& frame, Point p);

// The first display, in list order, whose frame contains the point.
const DisplayInfo* display_at(std::span<const DisplayInfo> displays, Point p);

// Among the capture candidates of other processes' windows (ownerPid > 0) on the
// display that contain the point: the front-most (smallest zIndex), the earlier
// one on a tie.
const WindowInfo* capture_window_at_pointer(std::span<const WindowInfo> windows, std::string_view display_id, Point p);

// The front-most capture candidate of the whole list, the earlier one on a tie.
const WindowInfo* frontmost_capture_window(std::span<const WindowInfo> windows);

}  // namespace velmora::capture::display_tracker
