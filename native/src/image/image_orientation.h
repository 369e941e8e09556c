#pragma once
// Turning and scaling decoded pixels for thumbnails. Pure arithmetic over
// RasterImage, so every orientation and size rule is tested without a codec.

#include <cstdint>

#include "image/raster_image.h"

namespace velmora::native::image {

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

// The EXIF/TIFF orientation values 1 to 8; anything else is taken as 1.
RasterImage apply_orientation(const RasterImage& image, int orientation);

// Turns clockwise by 0, 90, 180 or 270 degrees (other values are rounded to
// the nearest quarter turn).
RasterImage rotate_clockwise(const RasterImage& image, int degrees);

// The size whose longest side is at most `max_side`, keeping the aspect ratio
// (rounded, never below one pixel). Never larger than `size`.
PixelSize fit_within(PixelSize size, std::uint32_t max_side);

// 8-bit RGB, alpha composited over white, 16-bit samples reduced.
RasterImage to_rgb8(const RasterImage& image);

// Area-averaged reduction of an 8-bit image to `target`; an image already no
// larger is returned unchanged.
RasterImage scale_down(const RasterImage& image, PixelSize target);

}  // namespace velmora::native::image
