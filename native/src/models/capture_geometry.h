#pragma once
// Geometry rules shared by the listing, the capture check and the recording
// check. Everything is in points of the global desktop space (y grows down).

#include <optional>
#include <span>
#include <string>

#include "models/capture_model.h"

namespace velmora::native::models {

// x, y, width and height finite; width and height above 0.
bool is_finite_and_positive(const Rect& r);

// The overlap of two rectangles; rectangles that only touch have none.
std::optional<Rect> intersection(const Rect& a, const Rect& b);

// The largest layer a listed window may have.
inline constexpr std::int64_t kMaxEligibleLayer = 2'147'483'629;

// Whether a window of this layer and frame may be listed or captured: layers 0
// to kMaxEligibleLayer but 20, 24 and 25, a finite positive frame, and at
// least 8 x 8 points on any layer but 0.
bool is_eligible_window(std::int64_t layer, const Rect& frame);

// The display a window belongs to: the one it overlaps most, the earlier on a
// tie; none when it overlaps no display.
std::optional<std::string> display_id_for(const Rect& window_frame, std::span<const DisplayInfo> displays);

}  // namespace velmora::native::models
