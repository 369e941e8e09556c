#pragma once
// Premultiplied BGRA to 8-bit 4:2:0 YCbCr for the video encoder: BT.601
// coefficients in studio range (Y 16..235, Cb and Cr 16..240), the matrix the
// source frames are turned into BGRA with, so a picture that no effect
// touches keeps its colours through an edit. Each chroma sample is the mean
// of its 2 × 2 block; at an odd width or height the last column or row stands
// in for its missing neighbour. The colour bytes are encoded as they are, so
// a transparent pixel comes out black.

#include <cstdint>

#include "image/band_pool.h"
#include "image/image.h"
#include "image/plane.h"

namespace velmora::native::image {

// The three planes to fill: luma of the picture's size, chroma of
// ceil(width / 2) × ceil(height / 2).
struct Yuv420Planes {
  std::uint8_t* y = nullptr;
  std::int32_t y_stride = 0;
  std::uint8_t* cb = nullptr;
  std::int32_t cb_stride = 0;
  std::uint8_t* cr = nullptr;
  std::int32_t cr_stride = 0;
};

void to_yuv420(const Image& src, const Yuv420Planes& planes, BandPool* bands = nullptr);

// The planes of an opaque picture as to_yuv420 gives them after
// fill_over(picture, part, color) (within a step of rounding): a chroma sample
// whose block the part covers only in part takes that share of the colour.
void fill_over(const Yuv420Surface& planes, const PixelRect& part, Bgra color);

}  // namespace velmora::native::image
