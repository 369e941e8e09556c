#include "image/blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace velmora::native::image {
namespace {

// The box widths whose three passes give a Gaussian of sigma (the usual
// approximation from the variances of box filters).
std::array<int, 3> box_radii(double sigma) {
  const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
  int lower = static_cast<int>(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  const double m_ideal = (12.0 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4.0);
  const int m = static_cast<int>(std::lround(m_ideal));
  std::array<int, 3> radii{};
  for (int i = 0; i < 3; ++i) radii[std::size_t(i)] = ((i < m ? lower : upper) - 1) / 2;
  return radii;
}

// (sum + window / 2) / window for every sum a window of bytes can make: a
// look-up in place of a division for each sample.
std::vector<std::uint8_t> means_of(int window) {
  std::vector<std::uint8_t> means(std::size_t(255 * window + 1));
  for (int sum = 0; sum <= 255 * window; ++sum) means[std::size_t(sum)] = static_cast<std::uint8_t>((sum + window / 2) / window);
  return means;
}

// One running-sum box pass over `count` samples `step` apart, edges read as 0.
void box_pass(const std::uint8_t* in, std::uint8_t* out, int count, int step, int radius,
              const std::vector<std::uint8_t>& means) {
  if (radius <= 0) {
    for (int i = 0; i < count; ++i) out[i * step] = in[i * step];
    return;
  }
  int sum = 0;
  for (int i = 0; i < std::min(radius, count); ++i) sum += in[i * step];
  for (int i = 0; i < count; ++i) {
    const int enter = i + radius;
    const int leave = i - radius - 1;
    if (enter < count) sum += in[enter * step];
    if (leave >= 0) sum -= in[leave * step];
    out[i * step] = means[std::size_t(sum)];
  }
}

}  // namespace

void blur_plane(std::span<std::uint8_t> plane, std::int32_t width, std::int32_t height, std::int32_t stride,
                double sigma) {
  if (!(sigma > 0) || width <= 0 || height <= 0) return;
  std::vector<std::uint8_t> scratch(plane.size());
  for (int radius : box_radii(sigma)) {
    const auto means = means_of(2 * std::max(radius, 0) + 1);
    for (std::int32_t y = 0; y < height; ++y)
      box_pass(plane.data() + std::size_t(y) * stride, scratch.data() + std::size_t(y) * stride, width, 1, radius,
               means);
    for (std::int32_t x = 0; x < width; ++x)
      box_pass(scratch.data() + x, plane.data() + x, height, stride, radius, means);
  }
}

}  // namespace velmora::native::image
