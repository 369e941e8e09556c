/*
 * Replaces blocks of pixels with their mean, in place, for a four-byte image and for a single
 * plane. Both overloads cut the part to the picture, turn the grid into a list of edges per axis,
 * then read each whole cell before writing only its share inside the part. Cells do not overlap,
 * so written pixels never feed another cell's mean.
 */
#include "image/pixellate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace velmora::native::image {
namespace {

// Pixel i lies in the cell floor((i + ½ − origin) / cell); the cells' first
// pixels along one axis, for the cells that `lo`..`hi` touch, clipped to 0..n.
std::vector<std::int32_t> cell_edges(std::int32_t lo, std::int32_t hi, std::int32_t n, double cell, double origin) {
  const auto index = [&](double pixel) { return std::floor((pixel + 0.5 - origin) / cell); };
  const double first = index(lo), last = index(hi - 1);
  std::vector<std::int32_t> edges;
  for (double k = first; k <= last + 1; ++k) {
    // The smallest pixel whose centre is at or past the cell's start. With cell 10, origin 3 and
    // pixels 0 to 19 of 100, k runs from -1 to 2 and the edges are 0, 3, 13, 23: one more edge
    // than cells, the last beyond hi.
    const double start = std::ceil(origin + k * cell - 0.5);
    edges.push_back(std::int32_t(std::clamp(start, 0.0, double(n))));
  }
  return edges;
}

// A cell size or origin that is NaN or infinite would spoil the loop bounds in cell_edges.
bool drawable(const PixelRect& r, double cell, PointF origin) {
  return !r.empty() && std::isfinite(cell) && cell > 1 && std::isfinite(origin.x) && std::isfinite(origin.y);
}

}  // namespace

void pixellate(Image& img, const PixelRect& part, double cell, PointF origin) {
  const PixelRect r = part.intersected(img.bounds());
  if (!drawable(r, cell, origin)) return;
  const auto xs = cell_edges(r.x, r.x + r.width, img.width(), cell, origin.x);
  const auto ys = cell_edges(r.y, r.y + r.height, img.height(), cell, origin.y);
  for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
      const std::int32_t x0 = xs[i], x1 = xs[i + 1], y0 = ys[j], y1 = ys[j + 1];
      // Keeps count above zero for the division below.
      if (x1 <= x0 || y1 <= y0) continue;
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (std::int32_t y = y0; y < y1; ++y) {
        const std::uint8_t* p = img.row(y) + std::size_t(x0) * 4;
        for (std::int32_t x = x0; x < x1; ++x, p += 4)
          for (int c = 0; c < 4; ++c) sum[c] += p[c];
      }
      const std::uint64_t count = std::uint64_t(x1 - x0) * std::uint64_t(y1 - y0);
      std::uint8_t mean[4];
      // Adding half the count rounds to nearest: a sum of 7 over 4 pixels gives 9 / 4 = 2.
      for (int c = 0; c < 4; ++c) mean[c] = std::uint8_t((sum[c] + count / 2) / count);
      const PixelRect write = PixelRect{x0, y0, x1 - x0, y1 - y0}.intersected(r);
      for (std::int32_t y = write.y; y < write.y + write.height; ++y) {
        std::uint8_t* p = img.row(y) + std::size_t(write.x) * 4;
        for (std::int32_t x = 0; x < write.width; ++x, p += 4)
          for (int c = 0; c < 4; ++c) p[c] = mean[c];
      }
    }
  }
}

// Part, cell and origin are measured in this plane's own samples, not in those of a larger picture
// it may belong to.
void pixellate(const Plane& plane, const PixelRect& part, double cell, PointF origin) {
  const PixelRect r = part.intersected(plane.bounds());
  if (!drawable(r, cell, origin)) return;
  const auto xs = cell_edges(r.x, r.x + r.width, plane.width, cell, origin.x);
  const auto ys = cell_edges(r.y, r.y + r.height, plane.height, cell, origin.y);
  for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
      const std::int32_t x0 = xs[i], x1 = xs[i + 1], y0 = ys[j], y1 = ys[j + 1];
      if (x1 <= x0 || y1 <= y0) continue;
      std::uint64_t sum = 0;
      for (std::int32_t y = y0; y < y1; ++y) {
        const std::uint8_t* p = plane.row(y);
        for (std::int32_t x = x0; x < x1; ++x) sum += p[x];
      }
      const std::uint64_t count = std::uint64_t(x1 - x0) * std::uint64_t(y1 - y0);
      const auto mean = std::uint8_t((sum + count / 2) / count);
      const PixelRect write = PixelRect{x0, y0, x1 - x0, y1 - y0}.intersected(r);
      for (std::int32_t y = write.y; y < write.y + write.height; ++y)
        std::memset(plane.row(y) + write.x, mean, std::size_t(write.width));
    }
  }
}

}  // namespace velmora::native::image
