#pragma once
// Rectangle arithmetic and the staleness check for a window that content-edge
// snapshots and drag selections work from: is it still the same window, in the
// same place, and unobstructed over the part the caller uses. Pure functions.

#include <optional>
#include <span>

#include "platform/types.h"

namespace velmora::capture::capture_source {

using platform::types::Rect;
using platform::types::WindowInfo;

// The overlap of two rectangles; none when they only touch or a value is not
// finite. A NaN origin in `a` takes b's value, as std::fmax does.
std::optional<Rect> intersection(const Rect& a, const Rect& b);

// Whether `inner` lies wholly inside `outer`, with no tolerance.
bool contains(const Rect& outer, const Rect& inner);

struct CaptureSource {
  WindowInfo window;
  Rect rect_points;  // the part of the window the caller works with

  // Success when the window is still listed with the same id, process, display,
  // title and exact frame, and no usable window in front of it overlaps the
  // rectangle.
  bool validate(std::span<const WindowInfo> windows) const;
};

}  // namespace velmora::capture::capture_source
