#pragma once
// Clips a picture to a rounded rectangle, with anti-aliased edges: each pixel
// keeps the share of it that lies inside (measured from its centre's distance
// to the outline), everything outside becomes transparent.

#include <cstdint>

#include "image/image.h"
#include "image/painter.h"

namespace velmora::native::image {

// The part of the rounded rectangle covering the pixel whose centre is `p`.
double rounded_rect_coverage(const RectF& rect, double radius, PointF p);

// `img` sits with its top-left pixel at `origin` of the surface that `rect` is
// measured on. The radius is held to half the shorter side; 0 gives square
// (still anti-aliased) edges.
void mask_rounded(Image& img, std::int32_t origin_x, std::int32_t origin_y, const RectF& rect, double radius);

}  // namespace velmora::native::image
