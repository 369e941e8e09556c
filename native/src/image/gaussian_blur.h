#pragma once
// A Gaussian blur of premultiplied BGRA over a picture whose edge pixels are
// extended without end, so the blur never darkens towards the picture's edge.
// Separable; an exact kernel below sigma 18 and, from there on, three box
// passes, whose cost does not grow with the radius.

#include <expected>

#include "image/image.h"

namespace velmora::native::image {

inline constexpr double kBoxCascadeSigma = 18;

// The blurred pixels of `region` of src (which must lie inside src), as an
// image of the region's size. sigma ≤ 0 (or not finite) copies the region.
std::expected<Image, ImageError> gaussian_blur(const Image& src, const PixelRect& region, double sigma);

}  // namespace velmora::native::image
