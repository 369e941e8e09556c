#pragma once
// One 8-bit plane of a planar picture (the luma or a chroma plane of 4:2:0
// video), rows top to bottom with an explicit stride, and the three planes of
// a 4:2:0 picture. The memory belongs to whoever made the view.

#include <cstddef>
#include <cstdint>

#include "image/image.h"

namespace velmora::native::image {

struct PlaneView {
  const std::uint8_t* data = nullptr;
  std::int32_t stride = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  const std::uint8_t* row(std::int32_t y) const { return data + std::ptrdiff_t(y) * stride; }
  PixelRect bounds() const { return {0, 0, width, height}; }
};

struct Plane {
  std::uint8_t* data = nullptr;
  std::int32_t stride = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  std::uint8_t* row(std::int32_t y) const { return data + std::ptrdiff_t(y) * stride; }
  PixelRect bounds() const { return {0, 0, width, height}; }
  operator PlaneView() const { return {data, stride, width, height}; }
};

// Luma of the picture's size, chroma of ceil(width / 2) × ceil(height / 2).
struct Yuv420View {
  PlaneView y, cb, cr;
};
struct Yuv420Surface {
  Plane y, cb, cr;
  operator Yuv420View() const { return {y, cb, cr}; }
};

// What a transparent pixel encodes to in studio range: black, no colour.
inline constexpr std::uint8_t kBlackLuma = 16;
inline constexpr std::uint8_t kNeutralChroma = 128;

}  // namespace velmora::native::image
