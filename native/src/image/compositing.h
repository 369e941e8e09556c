#pragma once
// Filling and source-over blending of premultiplied BGRA images. Every
// operation is clipped to the destination; rectangles are in the
// destination's pixels, origin top-left.

#include <cstdint>
#include <vector>

#include "image/band_pool.h"
#include "image/image.h"
#include "image/painter.h"

namespace velmora::native::image {

// The pixels whose centres lie in the rectangle (left and top edges
// included), clipped to what a 32-bit rectangle holds.
PixelRect pixels_covering(const RectF& rect);

// The smallest rectangle holding every pixel that is not fully transparent.
PixelRect painted_bounds(const Image& img);

// A straight colour (components 0..1, clamped) as a premultiplied pixel.
Bgra premultiplied(const Rgba& color);

// Sets the pixels of the rectangle to the colour.
void fill(Image& dst, const PixelRect& rect, Bgra color, BandPool* bands = nullptr);

// Lays the colour over the pixels of the rectangle.
void fill_over(Image& dst, const PixelRect& rect, Bgra color);

// Lays `src` over `dst` with src's top-left pixel at (x, y) of dst. Only
// src's damaged part is read: the rest is transparent by its contract.
void source_over(Image& dst, const Image& src, std::int32_t x, std::int32_t y, BandPool* bands = nullptr);

// Per row of a picture, the run [first, end) of its columns that is wholly
// opaque: the row less its ends that are not, empty when a hole is left.
struct OpaqueRun {
  std::int32_t first = 0;
  std::int32_t end = 0;
  bool operator==(const OpaqueRun&) const = default;
};
std::vector<OpaqueRun> opaque_runs(const Image& img);

// source_over for a src whose rows are opaque over `opaque` (one run for each
// of its rows, as opaque_runs gives): those pixels are copied, not blended.
void source_over(Image& dst, const Image& src, std::int32_t x, std::int32_t y, const std::vector<OpaqueRun>& opaque,
                 BandPool* bands = nullptr);

// Copies src into dst with src's top-left pixel at (x, y) of dst; pixels of
// dst that src does not cover keep their value.
void copy_into(Image& dst, const Image& src, std::int32_t x, std::int32_t y, BandPool* bands = nullptr);

}  // namespace velmora::native::image
