/*
 * Turns, flattens and shrinks decoded pixels, each function building a new image and leaving its
 * input alone. Rotation is expressed as an orientation, so a single copy loop serves both: it
 * walks the output and asks where each pixel comes from. Shrinking averages blocks of source
 * pixels and reads one byte per sample, so 16-bit images must go through to_rgb8() first. The
 * colour profile is carried along by each of them.
 */
#include "image/image_orientation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace velmora::native::image {
namespace {

struct Source {
  std::uint32_t x;
  std::uint32_t y;
};

// Where output pixel (x, y) comes from in a w x h source, per orientation.
Source source_of(int orientation, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  // For 5 to 8 the output is h wide and w high, so x stays below h and y below w and no
  // subtraction wraps. With orientation 6 and a 3 x 2 source, output (0, 0) reads (0, 1) and
  // output (1, 0) reads (0, 0): the left column becomes the top row, a clockwise quarter turn.
  switch (orientation) {
    case 2: return {w - 1 - x, y};
    case 3: return {w - 1 - x, h - 1 - y};
    case 4: return {x, h - 1 - y};
    case 5: return {y, x};
    case 6: return {y, h - 1 - x};
    case 7: return {w - 1 - y, h - 1 - x};
    case 8: return {w - 1 - y, x};
    default: return {x, y};
  }
}

std::uint8_t sample8(const std::uint8_t* p, std::uint8_t bytes_per_sample) {
  if (bytes_per_sample == 1) return p[0];
  // Two-byte samples are read high byte first and rounded over the full range: 65535 gives 255,
  // and 255 gives 1 where dropping the low byte would give 0.
  const unsigned v = (unsigned{p[0]} << 8) | p[1];
  return static_cast<std::uint8_t>((v * 255 + 32767) / 65535);
}

}  // namespace

RasterImage apply_orientation(const RasterImage& image, int orientation) {
  if (orientation < 2 || orientation > 8) return image;
  const bool swaps = orientation >= 5;
  RasterImage out;
  out.width = swaps ? image.height : image.width;
  out.height = swaps ? image.width : image.height;
  out.channels = image.channels;
  out.bytes_per_sample = image.bytes_per_sample;
  out.icc_profile = image.icc_profile;
  out.pixels.resize(out.row_bytes() * out.height);
  const std::size_t px = image.pixel_bytes();
  for (std::uint32_t y = 0; y < out.height; ++y) {
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const Source s = source_of(orientation, x, y, image.width, image.height);
      // Whole pixels are moved as bytes, so channel count and sample depth do not matter here.
      std::memcpy(&out.pixels[y * out.row_bytes() + x * px], &image.pixels[s.y * image.row_bytes() + s.x * px], px);
    }
  }
  return out;
}

RasterImage rotate_clockwise(const RasterImage& image, int degrees) {
  // The remainder of a negative number is negative, hence the added 4: -90 gives -1, then 3, which
  // is orientation 8. 450 gives 5, then 1, which is orientation 6.
  const int quarter = ((static_cast<int>(std::lround(degrees / 90.0)) % 4) + 4) % 4;
  constexpr int kOrientation[] = {1, 6, 3, 8};
  return apply_orientation(image, kOrientation[quarter]);
}

PixelSize fit_within(PixelSize size, std::uint32_t max_side) {
  const std::uint32_t longest = std::max(size.width, size.height);
  if (longest <= max_side || longest == 0) return size;
  auto scaled = [&](std::uint32_t side) {
    // 4000 x 3000 within 256 becomes 256 x 192. For 4000 x 3 the short side rounds to 0 and is
    // raised to 1. The product is a double because it could overflow 32 bits.
    const auto v = static_cast<std::uint32_t>(std::lround(double(side) * max_side / longest));
    return std::max<std::uint32_t>(1, v);
  };
  return {scaled(size.width), scaled(size.height)};
}

RasterImage to_rgb8(const RasterImage& image) {
  RasterImage out;
  out.width = image.width;
  out.height = image.height;
  out.channels = 3;
  out.icc_profile = image.icc_profile;
  out.pixels.resize(std::size_t{3} * image.width * image.height);
  const std::size_t px = image.pixel_bytes();
  const std::uint8_t b = image.bytes_per_sample;
  // One or two channels mean gray, read three times over; with two or four, the last channel is
  // alpha.
  const bool gray = image.channels <= 2;
  const bool alpha = image.channels == 2 || image.channels == 4;
  for (std::size_t i = 0, n = std::size_t{image.width} * image.height; i < n; ++i) {
    const std::uint8_t* p = &image.pixels[i * px];
    unsigned rgb[3];
    for (int c = 0; c < 3; ++c) rgb[c] = sample8(p + (gray ? 0 : c) * b, b);
    const unsigned a = alpha ? sample8(p + (image.channels - 1) * b, b) : 255;
    // The colour is taken as straight, not premultiplied. 100 at alpha 128 gives (12800 + 32385 +
    // 127) / 255 = 177; the 127 rounds to nearest.
    for (int c = 0; c < 3; ++c) out.pixels[i * 3 + c] = static_cast<std::uint8_t>((rgb[c] * a + 255 * (255 - a) + 127) / 255);
  }
  return out;
}

RasterImage scale_down(const RasterImage& image, PixelSize target) {
  if (target.width >= image.width && target.height >= image.height) return image;
  // Each side is capped on its own, so a target of 200 x 25 for a 100 x 50 image gives 100 x 25
  // and nothing is enlarged.
  target.width = std::min(target.width, image.width);
  target.height = std::min(target.height, image.height);
  RasterImage out;
  out.width = target.width;
  out.height = target.height;
  out.channels = image.channels;
  out.icc_profile = image.icc_profile;
  out.pixels.resize(out.row_bytes() * out.height);
  const std::size_t ch = image.channels;
  // The source run [start, end) behind output index i. Reducing 10 to 4 gives 0-2, 2-5, 5-7 and
  // 7-10: the runs meet without gap or overlap, so each source pixel counts once. The product is
  // 64-bit so that large sides cannot overflow.
  auto span_of = [](std::uint32_t i, std::uint32_t from, std::uint32_t to) {
    const auto start = static_cast<std::uint32_t>(std::uint64_t{i} * from / to);
    auto end = static_cast<std::uint32_t>(std::uint64_t{i + 1} * from / to);
    return std::pair{start, std::max(end, start + 1)};
  };
  std::vector<std::uint64_t> sums(ch);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const auto [y0, y1] = span_of(y, image.height, out.height);
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const auto [x0, x1] = span_of(x, image.width, out.width);
      std::fill(sums.begin(), sums.end(), 0);
      for (std::uint32_t sy = y0; sy < y1; ++sy) {
        const std::uint8_t* row = &image.pixels[sy * image.row_bytes()];
        for (std::uint32_t sx = x0; sx < x1; ++sx)
          for (std::size_t c = 0; c < ch; ++c) sums[c] += row[sx * ch + c];
      }
      const std::uint64_t count = std::uint64_t{y1 - y0} * (x1 - x0);
      // Adding half the count rounds to nearest: a sum of 7 over 2 pixels gives 4.
      for (std::size_t c = 0; c < ch; ++c)
        out.pixels[(std::size_t{y} * out.width + x) * ch + c] = static_cast<std::uint8_t>((sums[c] + count / 2) / count);
    }
  }
  return out;
}

}  // namespace velmora::native::image
