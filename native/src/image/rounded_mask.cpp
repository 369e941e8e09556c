/*
 * Scales pixels by how much of each a rounded rectangle covers, estimated from the signed distance
 * between pixel centre and outline. Shape holds the geometry; the mask goes row by row, giving the
 * middle run one shared coverage and working out the pixels at either side one at a time.
 */
#include "image/rounded_mask.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora::native::image {
namespace {

struct Shape {
  double cx, cy, hx, hy, r;

  static Shape of(const RectF& rect, double radius) {
    const double hx = std::max(rect.width, 0.0) / 2, hy = std::max(rect.height, 0.0) / 2;
    // Negative sizes were raised to zero above, so the clamp's upper limit does not fall below its
    // lower one; an infinite or NaN radius gives square corners.
    const double r = std::isfinite(radius) ? std::clamp(radius, 0.0, std::min(hx, hy)) : 0.0;
    return {rect.x + hx, rect.y + hy, hx, hy, r};
  }

  double coverage(double px, double py) const {
    const double qx = std::abs(px - cx) - (hx - r), qy = std::abs(py - cy) - (hy - r);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    // Negative inside, zero on the outline. With radius 0 and a left side at x = 0.2, a centre at
    // 0.5 far from the other sides gives -0.3, so coverage 0.8.
    const double sd = outside + std::min(std::max(qx, qy), 0.0) - r;
    return std::clamp(0.5 - sd, 0.0, 1.0);
  }
};

void scale_pixel(std::uint8_t* p, double k) {
  if (k >= 1) return;
  if (k <= 0) {
    std::memset(p, 0, 4);
    return;
  }
  // Colour shrinks along with alpha, as premultiplied pixels need.
  for (int c = 0; c < 4; ++c) p[c] = std::uint8_t(std::lround(p[c] * k));
}

}  // namespace

double rounded_rect_coverage(const RectF& rect, double radius, PointF p) {
  return Shape::of(rect, radius).coverage(p.x, p.y);
}

void mask_rounded(Image& img, std::int32_t origin_x, std::int32_t origin_y, const RectF& rect, double radius) {
  const Shape s = Shape::of(rect, radius);
  for (std::int32_t y = 0; y < img.height(); ++y) {
    std::uint8_t* row = img.row(y);
    const double py = origin_y + y + 0.5;
    const double qy = std::abs(py - s.cy) - (s.hy - s.r);
    // Where |px − cx| ≤ hx − r − 1 the coverage depends on the row alone; on
    // rows whole between the corners it is whole up to half a pixel from the
    // sides.
    const double inner = qy <= std::min(0.0, s.r - 0.5) ? s.hx - 0.5 : s.hx - s.r - 1;
    const double inner_cover = std::clamp(0.5 + s.r - qy, 0.0, 1.0);
    const double lo = s.cx - inner - origin_x - 0.5, hi = s.cx + inner - origin_x - 0.5;
    const auto a = static_cast<std::int32_t>(std::clamp(std::ceil(lo), 0.0, double(img.width())));
    // One past the last shared pixel; held to at least a, so a narrow shape just leaves the run
    // empty.
    const auto b = static_cast<std::int32_t>(std::clamp(std::floor(hi) + 1, double(a), double(img.width())));
    for (std::int32_t x = 0; x < img.width(); ++x) {
      if (x == a && b > a) {
        if (inner_cover < 1)
          for (std::int32_t i = a; i < b; ++i) scale_pixel(row + std::size_t(i) * 4, inner_cover);
        // The loop's own increment then lands on b.
        x = b - 1;
        continue;
      }
      scale_pixel(row + std::size_t(x) * 4, s.coverage(origin_x + x + 0.5, py));
    }
  }
}

}  // namespace velmora::native::image
