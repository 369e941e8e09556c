#pragma once
// A separable blur of an 8-bit coverage plane, for soft shadows: three box
// passes each way, which approach a Gaussian of the given sigma.

#include <cstdint>
#include <span>

namespace velmora::native::image {

// `plane` holds height rows of `stride` bytes; each pass keeps the plane's size,
// so callers leave a margin of about 3 sigma for the spread.
void blur_plane(std::span<std::uint8_t> plane, std::int32_t width, std::int32_t height, std::int32_t stride,
                double sigma);

}  // namespace velmora::native::image
