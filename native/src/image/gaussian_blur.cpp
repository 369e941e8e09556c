/*
 * Copies the wanted region, widened by a margin, into a float plane, blurs that along rows and
 * then columns, and rounds the middle back into an 8-bit image. The margin is as wide as the blur
 * can reach, so clamping at the plane's own ends cannot disturb the region's pixels. A second
 * plane of equal size takes the result of the row pass, and the column pass writes back into the
 * first. Small sigmas use one weighted kernel, larger ones three running-sum passes.
 */
#include "image/gaussian_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace velmora::native::image {
namespace {

// Working rows hold four floats a pixel.
struct Plane {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<float> values;
  float* at(std::int32_t x, std::int32_t y) { return values.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4; }
};

// Weights for offsets -radius..radius, divided by their sum so that a flat area keeps its value.
// sigma must be above zero, since it is a divisor.
std::vector<float> kernel_of(double sigma, std::int32_t radius) {
  std::vector<float> k(std::size_t(2 * radius + 1));
  double sum = 0;
  for (std::int32_t i = -radius; i <= radius; ++i) sum += k[std::size_t(i + radius)] = float(std::exp(-0.5 * i * i / (sigma * sigma)));
  for (auto& v : k) v = float(v / sum);
  return k;
}

// Box radii whose three passes approach a Gaussian of sigma.
std::array<std::int32_t, 3> box_radii(double sigma) {
  // For sigma 18 the ideal width is sqrt(1297), about 36.01. Widths must be odd to have a centre
  // pixel, so lower becomes 35 and upper 37. m_ideal is then -216 / -144 = 1.5, rounded to 2: two
  // passes of radius 17 and one of 18.
  const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
  auto lower = static_cast<std::int32_t>(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  const std::int32_t upper = lower + 2;
  const double m_ideal = (12.0 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4.0);
  const auto m = static_cast<std::int32_t>(std::lround(m_ideal));
  std::array<std::int32_t, 3> radii{};
  for (int i = 0; i < 3; ++i) radii[std::size_t(i)] = ((i < m ? lower : upper) - 1) / 2;
  return radii;
}

// One pass along a line of `count` pixels `step` floats apart, reading beyond
// the ends as the end pixels (the clamp of the picture's edge). Away from the
// ends no clamp is needed; the sums run in the same order either way.
void kernel_line(const float* in, float* out, std::int32_t count, std::size_t step, const std::vector<float>& k) {
  const auto radius = std::int32_t(k.size() / 2);
  for (std::int32_t i = 0; i < count; ++i) {
    float acc[4] = {0, 0, 0, 0};
    // With 10 pixels and radius 3, pixels 3 to 6 take this branch. A line shorter than the kernel
    // never does.
    if (i >= radius && i + radius < count) {
      const float* p = in + std::size_t(i - radius) * step;
      for (std::int32_t j = 0; j <= 2 * radius; ++j, p += step) {
        const float w = k[std::size_t(j)];
        for (int c = 0; c < 4; ++c) acc[c] += w * p[c];
      }
    } else {
      for (std::int32_t j = -radius; j <= radius; ++j) {
        const std::int32_t at = std::clamp(i + j, 0, count - 1);
        const float w = k[std::size_t(j + radius)];
        const float* p = in + std::size_t(at) * step;
        for (int c = 0; c < 4; ++c) acc[c] += w * p[c];
      }
    }
    // in and out must be different buffers, because later pixels still read the inputs around this
    // one.
    std::memcpy(out + std::size_t(i) * step, acc, sizeof acc);
  }
}

// The kernel down the columns, a whole row at a time (the same sums per
// value as kernel_line, in the same order, but along contiguous rows).
void kernel_down(const Plane& in, Plane& out, const std::vector<float>& k) {
  const auto radius = std::int32_t(k.size() / 2);
  const std::size_t n = std::size_t(in.width) * 4;
  for (std::int32_t y = 0; y < in.height; ++y) {
    // The output row itself is the accumulator, so it has to be zeroed first and must not belong
    // to the plane being read.
    float* acc = out.values.data() + std::size_t(y) * n;
    std::fill(acc, acc + n, 0.0f);
    for (std::int32_t j = -radius; j <= radius; ++j) {
      const float w = k[std::size_t(j + radius)];
      const float* p = in.values.data() + std::size_t(std::clamp(y + j, 0, in.height - 1)) * n;
      for (std::size_t i = 0; i < n; ++i) acc[i] += w * p[i];
    }
  }
}

// Keeps a running sum of the window, so a step adds one pixel and drops one. Values 10, 20, 30, 40
// at radius 1 start with 10 + 10 + 20 = 40, giving 13.3; then 30 enters and the clamped 10 leaves,
// giving 60 / 3 = 20.
void box_line(const float* in, float* out, std::int32_t count, std::size_t step, std::int32_t radius) {
  const float window = float(2 * radius + 1);
  float sum[4] = {0, 0, 0, 0};
  const auto px = [&](std::int32_t i) { return in + std::size_t(std::clamp(i, 0, count - 1)) * step; };
  for (std::int32_t j = -radius; j <= radius; ++j)
    for (int c = 0; c < 4; ++c) sum[c] += px(j)[c];
  for (std::int32_t i = 0; i < count; ++i) {
    float* o = out + std::size_t(i) * step;
    for (int c = 0; c < 4; ++c) o[c] = sum[c] / window;
    const float* enter = px(i + radius + 1);
    const float* leave = px(i - radius);
    for (int c = 0; c < 4; ++c) sum[c] += enter[c] - leave[c];
  }
}

// Rows go from plane to scratch and columns from scratch back to plane, so the result is in plane
// again and the next pass can follow directly. Neighbours in a column lie one row of floats apart.
template <class Line>
void both_ways(Plane& plane, Plane& scratch, const Line& line) {
  for (std::int32_t y = 0; y < plane.height; ++y) line(plane.at(0, y), scratch.at(0, y), plane.width, 4);
  for (std::int32_t x = 0; x < plane.width; ++x)
    line(scratch.at(x, 0), plane.at(x, 0), plane.height, std::size_t(plane.width) * 4);
}

}  // namespace

std::expected<Image, ImageError> gaussian_blur(const Image& src, const PixelRect& region, double sigma) {
  // A region that reaches outside src is clipped here, so the result can be smaller than asked.
  // When nothing is left the caller gets a transparent 1 x 1 image, as zero sides are refused by
  // create().
  const PixelRect r = region.intersected(src.bounds());
  auto out = Image::create(std::max(r.width, 1), std::max(r.height, 1));
  if (!out || r.empty()) return out;
  const bool blurs = std::isfinite(sigma) && sigma > 0;
  // A margin of the reach of the kernel, read with the edge clamp, keeps the
  // region's pixels exact.
  const std::int32_t reach = blurs ? std::int32_t(std::min(std::ceil(3 * sigma) + 2, double(kMaxSide))) : 0;
  // May start at negative coordinates: region (0, 0, 100, 50) at sigma 2 has a reach of 8 and
  // becomes (-8, -8, 116, 66). The clamps below turn those positions into edge pixels.
  const PixelRect wide{r.x - reach, r.y - reach, r.width + 2 * reach, r.height + 2 * reach};
  Plane plane{wide.width, wide.height, std::vector<float>(std::size_t(wide.width) * std::size_t(wide.height) * 4)};
  for (std::int32_t y = 0; y < wide.height; ++y) {
    const std::uint8_t* row = src.row(std::clamp(wide.y + y, 0, src.height() - 1));
    for (std::int32_t x = 0; x < wide.width; ++x) {
      const std::uint8_t* p = row + std::size_t(std::clamp(wide.x + x, 0, src.width() - 1)) * 4;
      float* q = plane.at(x, y);
      for (int c = 0; c < 4; ++c) q[c] = p[c];
    }
  }
  if (blurs) {
    Plane scratch{plane.width, plane.height, std::vector<float>(plane.values.size())};
    if (sigma < kBoxCascadeSigma) {
      const auto k = kernel_of(sigma, std::int32_t(std::ceil(3 * sigma)));
      for (std::int32_t y = 0; y < plane.height; ++y) kernel_line(plane.at(0, y), scratch.at(0, y), plane.width, 4, k);
      kernel_down(scratch, plane, k);
    } else {
      // The three radii add up to the total reach, 17 + 17 + 18 = 52 at sigma 18, within the
      // margin of 56.
      for (std::int32_t radius : box_radii(sigma))
        both_ways(plane, scratch, [&](const float* in, float* o, std::int32_t n, std::size_t step) { box_line(in, o, n, step, radius); });
    }
  }
  for (std::int32_t y = 0; y < r.height; ++y) {
    std::uint8_t* row = out->row(y);
    for (std::int32_t x = 0; x < r.width; ++x) {
      const float* q = plane.at(x + reach, y + reach);
      // Colour is held to the alpha before either is rounded, which keeps the pixel validly
      // premultiplied. Colour 100.7 with alpha 100.4 gives 100 and 100, where separate rounding
      // would give 101 over 100.
      const float a = std::clamp(q[3], 0.0f, 255.0f);
      for (int c = 0; c < 3; ++c) row[x * 4 + c] = std::uint8_t(std::lround(std::clamp(q[c], 0.0f, a)));
      row[x * 4 + 3] = std::uint8_t(std::lround(a));
    }
  }
  return out;
}

}  // namespace velmora::native::image
