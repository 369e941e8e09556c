#pragma once
// resample() for one 8-bit plane: the same pixel-centre geometry and the same
// 8-bit bilinear weights, so a plane drawn here matches the plane of the BGRA
// picture drawn there, up to the rounding of the colour conversion. Beyond
// the source, samples read `outside` (what a transparent pixel encodes to).

#include <cstdint>

#include "image/affine_resample.h"
#include "image/band_pool.h"
#include "image/plane.h"

namespace velmora::native::image {

// Replaces the samples of `clip` (in dst) with the source seen through the
// map. A map that is not invertible or not finite fills the clip with
// `outside`.
void resample_plane(const PlaneView& src, const Plane& dst, const Affine& dst_from_src, const PixelRect& clip,
                    std::uint8_t outside, BandPool* bands = nullptr);

}  // namespace velmora::native::image
