#include "image/yuv420.h"

#include <algorithm>
#include <array>
#include <cmath>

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

// Sample d of a plane whose zero point is `base` under a premultiplied colour
// worth `value` above it, of alpha a: value + base + (d − base)·(255 − a)/255.
std::array<std::uint8_t, 256> over_table(double value, double base, std::uint8_t alpha) {
  std::array<std::uint8_t, 256> table{};
  const double keep = (255 - alpha) / 255.0;
  for (int d = 0; d < 256; ++d)
    table[std::size_t(d)] = std::uint8_t(std::clamp(std::lround(base + value + (d - base) * keep), 0l, 255l));
  return table;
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

void fill_over(const Yuv420Surface& planes, const PixelRect& part, Bgra color) {
  const PixelRect r = part.intersected(planes.y.bounds());
  if (r.empty() || color.a == 0) return;
  const double red = color.r, green = color.g, blue = color.b;
  const auto luma = over_table((66 * red + 129 * green + 25 * blue) / 256, kBlackLuma, color.a);
  for (std::int32_t y = r.y; y < r.y + r.height; ++y) {
    std::uint8_t* p = planes.y.row(y);
    for (std::int32_t x = r.x; x < r.x + r.width; ++x) p[x] = luma[p[x]];
  }
  const auto cb = over_table((112 * blue - 74 * green - 38 * red) / 256, kNeutralChroma, color.a);
  const auto cr = over_table((112 * red - 94 * green - 18 * blue) / 256, kNeutralChroma, color.a);
  // How many of the two luma samples at 2i and 2i + 1 lie in lo..hi.
  const auto covered = [](std::int32_t i, std::int32_t lo, std::int32_t hi) {
    return std::int32_t(2 * i >= lo && 2 * i < hi) + std::int32_t(2 * i + 1 >= lo && 2 * i + 1 < hi);
  };
  const auto mixed = [](std::uint8_t d, std::uint8_t full, std::int32_t share) {
    if (share == 4) return full;
    const std::int32_t step = (full - d) * share;
    return std::uint8_t(d + (step >= 0 ? (step + 2) / 4 : -((-step + 2) / 4)));
  };
  const std::int32_t x0 = r.x / 2, x1 = std::min((r.x + r.width + 1) / 2, planes.cb.width);
  const std::int32_t y0 = r.y / 2, y1 = std::min((r.y + r.height + 1) / 2, planes.cb.height);
  for (std::int32_t j = y0; j < y1; ++j) {
    const std::int32_t rows = covered(j, r.y, r.y + r.height);
    std::uint8_t* b = planes.cb.row(j);
    std::uint8_t* c = planes.cr.row(j);
    for (std::int32_t i = x0; i < x1; ++i) {
      const std::int32_t share = rows * covered(i, r.x, r.x + r.width);
      b[i] = mixed(b[i], cb[b[i]], share);
      c[i] = mixed(c[i], cr[c[i]], share);
    }
  }
}

}  // namespace velmora::native::image
