#include "image/yuv420.h"

#include <algorithm>

namespace velmora::native::image {
namespace {

// The channels of a pixel word (B in the low byte on little-endian machines).
inline std::int32_t blue(std::uint32_t p) { return std::int32_t(p & 0xFF); }
inline std::int32_t green(std::uint32_t p) { return std::int32_t((p >> 8) & 0xFF); }
inline std::int32_t red(std::uint32_t p) { return std::int32_t((p >> 16) & 0xFF); }

// Y = 16 + (66 R + 129 G + 25 B) / 256, rounded.
[[gnu::target_clones("avx2", "default")]] void luma_row(const std::uint32_t* p, std::int32_t count,
                                                         std::uint8_t* y) {
  for (std::int32_t i = 0; i < count; ++i)
    y[i] = std::uint8_t((66 * red(p[i]) + 129 * green(p[i]) + 25 * blue(p[i]) + (16 * 256 + 128)) >> 8);
}

// Cb and Cr of sums of four pixels: 128 + (112 B − 74 G − 38 R) / 256 and
// 128 + (112 R − 94 G − 18 B) / 256 of their mean, rounded. The offset keeps
// the sums positive, so the shift divides.
inline void chroma(std::int32_t b, std::int32_t g, std::int32_t r, std::uint8_t* cb, std::uint8_t* cr) {
  constexpr std::int32_t kOffset = 128 * 1024 + 512;
  *cb = std::uint8_t((112 * b - 74 * g - 38 * r + kOffset) >> 10);
  *cr = std::uint8_t((112 * r - 94 * g - 18 * b + kOffset) >> 10);
}

// The chroma of `pairs` whole 2 × 2 blocks from two rows.
[[gnu::target_clones("avx2", "default")]] void chroma_row(const std::uint32_t* top, const std::uint32_t* bottom,
                                                           std::int32_t pairs, std::uint8_t* cb, std::uint8_t* cr) {
  for (std::int32_t i = 0; i < pairs; ++i) {
    const std::uint32_t a = top[2 * i], b = top[2 * i + 1], c = bottom[2 * i], d = bottom[2 * i + 1];
    chroma(blue(a) + blue(b) + blue(c) + blue(d), green(a) + green(b) + green(c) + green(d),
           red(a) + red(b) + red(c) + red(d), cb + i, cr + i);
  }
}

}  // namespace

void to_yuv420(const Image& src, const Yuv420Planes& planes, BandPool* bands) {
  const std::int32_t w = src.width(), h = src.height();
  if (w <= 0 || h <= 0) return;
  const std::int32_t pairs = w / 2;
  for_rows(bands, (h + 1) / 2, [&](std::int32_t first, std::int32_t end) {
    for (std::int32_t j = first; j < end; ++j) {
      const std::int32_t y0 = 2 * j, y1 = std::min(y0 + 1, h - 1);
      const auto* top = reinterpret_cast<const std::uint32_t*>(src.row(y0));
      const auto* bottom = reinterpret_cast<const std::uint32_t*>(src.row(y1));
      luma_row(top, w, planes.y + std::size_t(y0) * std::size_t(planes.y_stride));
      if (y1 != y0) luma_row(bottom, w, planes.y + std::size_t(y1) * std::size_t(planes.y_stride));
      std::uint8_t* cb = planes.cb + std::size_t(j) * std::size_t(planes.cb_stride);
      std::uint8_t* cr = planes.cr + std::size_t(j) * std::size_t(planes.cr_stride);
      chroma_row(top, bottom, pairs, cb, cr);
      if (w % 2 != 0) {
        const std::uint32_t a = top[w - 1], c = bottom[w - 1];
        chroma(2 * (blue(a) + blue(c)), 2 * (green(a) + green(c)), 2 * (red(a) + red(c)), cb + pairs, cr + pairs);
      }
    }
  });
}

}  // namespace velmora::native::image
