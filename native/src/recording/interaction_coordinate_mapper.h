#pragma once
// A point of the global display space as a fraction of the capture area, both
// with the origin top-left; nothing outside the area (its edges belong to it).

#include <optional>

#include "image/painter.h"
#include "recording/interaction_input.h"

namespace velmora::native::recording::InteractionCoordinateMapper {

std::optional<GlobalPoint> top_left_normalized_point(const GlobalPoint& global, const image::RectF& capture_rect);

}  // namespace velmora::native::recording::InteractionCoordinateMapper
