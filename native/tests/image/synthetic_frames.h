#pragma once
// Synthetic premultiplied BGRA pictures for the drawing tests: a checker, a
// gradient whose every pixel differs from its neighbours, and flat colours.

#include <cstdint>
#include <string>

#include "image/image.h"

namespace velmora::native::image::testing {

inline Image solid_frame(std::int32_t w, std::int32_t h, Bgra color) {
  Image img = Image::create(w, h).value();
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      std::uint8_t* p = img.row(y) + std::size_t(x) * 4;
      p[0] = color.b, p[1] = color.g, p[2] = color.r, p[3] = color.a;
    }
  return img;
}

// Opaque squares of `cell` pixels, dark blue and light yellow.
inline Image checker_frame(std::int32_t w, std::int32_t h, std::int32_t cell = 16) {
  Image img = Image::create(w, h).value();
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const bool light = ((x / cell) + (y / cell)) % 2 == 0;
      std::uint8_t* p = img.row(y) + std::size_t(x) * 4;
      p[0] = light ? 40 : 200, p[1] = light ? 220 : 30, p[2] = light ? 230 : 20, p[3] = 255;
    }
  return img;
}

// Opaque; red follows x, green follows y, blue mixes both, so a pixel moved
// by a wrong offset shows.
inline Image gradient_frame(std::int32_t w, std::int32_t h) {
  Image img = Image::create(w, h).value();
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      std::uint8_t* p = img.row(y) + std::size_t(x) * 4;
      p[0] = std::uint8_t((x * 7 + y * 13) & 0xFF), p[1] = std::uint8_t(y & 0xFF), p[2] = std::uint8_t(x & 0xFF), p[3] = 255;
    }
  return img;
}

inline bool same_pixels(const Image& a, const Image& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (std::int32_t y = 0; y < a.height(); ++y)
    for (std::int32_t x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) return false;
  return true;
}

// FNV-1a over the pixels, for exact frames.
inline std::uint64_t frame_hash(const Image& img) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::int32_t y = 0; y < img.height(); ++y)
    for (std::int32_t x = 0; x < img.width() * 4; ++x) h = (h ^ img.row(y)[x]) * 1099511628211ull;
  return h;
}

inline std::string describe(Bgra p) {
  return "(r " + std::to_string(p.r) + ", g " + std::to_string(p.g) + ", b " + std::to_string(p.b) + ", a " +
         std::to_string(p.a) + ")";
}

}  // namespace velmora::native::image::testing
