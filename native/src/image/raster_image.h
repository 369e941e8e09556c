#pragma once
// Decoded pixels as the codecs and the thumbnail arithmetic pass them around.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::native::image {

// Rows top to bottom, no padding; samples interleaved in the order gray,
// gray+alpha, RGB or RGBA (1 to 4 channels); 16-bit samples big-endian, as PNG
// stores them.
struct RasterImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t channels = 0;
  std::uint8_t bytes_per_sample = 1;
  std::vector<std::uint8_t> pixels;
  // The embedded ICC profile; empty means the pixels are sRGB.
  std::string icc_profile;

  std::size_t pixel_bytes() const { return std::size_t{channels} * bytes_per_sample; }
  std::size_t row_bytes() const { return pixel_bytes() * width; }
  bool operator==(const RasterImage&) const = default;
};

}  // namespace velmora::native::image
