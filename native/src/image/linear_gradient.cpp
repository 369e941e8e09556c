/*
 * Replaces a rectangle's pixels with a gradient by projecting each pixel centre onto the line from
 * p0 to p1 and looking the position up in a table of ready premultiplied colours. Rows do not
 * depend on each other, so they can be split into bands.
 */
#include "image/linear_gradient.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "image/compositing.h"

namespace velmora::native::image {
namespace {

constexpr int kSteps = 1024;

}  // namespace

void fill_linear_gradient(Image& dst, const PixelRect& rect, PointF p0, PointF p1, const Rgba& from, const Rgba& to,
                          BandPool* bands) {
  const PixelRect r = rect.intersected(dst.bounds());
  if (r.empty()) return;
  // One entry more than steps, so that position 1 has its own.
  std::array<std::uint32_t, kSteps + 1> ramp;
  for (int i = 0; i <= kSteps; ++i) {
    const double t = double(i) / kSteps;
    const Rgba c{from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
                 from.a + (to.a - from.a) * t};
    const Bgra px = premultiplied(c);
    std::memcpy(&ramp[std::size_t(i)], &px, 4);
  }
  const double dx = p1.x - p0.x, dy = p1.y - p0.y, length2 = dx * dx + dy * dy;
  // Written as a negated test so that NaN counts as flat too; the whole rectangle then takes the
  // `from` colour.
  const bool flat = !(length2 > 1e-12) || !std::isfinite(length2);
  const double kx = flat ? 0 : dx / length2, ky = flat ? 0 : dy / length2;
  for_rows(bands, r.height, [&](std::int32_t first, std::int32_t end) {
    for (std::int32_t y = r.y + first; y < r.y + end; ++y) {
      auto* out = reinterpret_cast<std::uint32_t*>(dst.row(y)) + r.x;
      // From (0, 0) to (4, 0), kx is 0.25 and the first pixel has t = 0.125, entry 128.
      double t = (r.x + 0.5 - p0.x) * kx + (y + 0.5 - p0.y) * ky;
      for (std::int32_t i = 0; i < r.width; ++i, t += kx) {
        const double u = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
        out[i] = ramp[std::size_t(std::lround(u * kSteps))];
      }
    }
  });
}

}  // namespace velmora::native::image
