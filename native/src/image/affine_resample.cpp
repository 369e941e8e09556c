#include "image/affine_resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "image/compositing.h"

namespace velmora::native::image {
namespace {

bool whole(double v) { return v == std::floor(v); }

// Fixed-point rows need source coordinates well inside 32 bits of 16.16.
constexpr double kFixedReach = 1 << 14;
constexpr double kOne = 1 << 16;

struct Sampler {
  const Image& src;
  Edge edge;

  // The pixel at integer coordinates, beyond the source as the edge says.
  inline const std::uint8_t* at(std::int32_t x, std::int32_t y) const {
    static constexpr std::uint8_t kClear[4] = {0, 0, 0, 0};
    if (x < 0 || y < 0 || x >= src.width() || y >= src.height()) {
      if (edge == Edge::transparent) return kClear;
      x = std::clamp(x, 0, src.width() - 1);
      y = std::clamp(y, 0, src.height() - 1);
    }
    return src.row(y) + std::size_t(x) * 4;
  }

  // Bilinear at a point in pixel-centre coordinates (pixel i's centre is i).
  inline void bilinear(double sx, double sy, std::uint8_t* out) const {
    const double fx0 = std::floor(sx), fy0 = std::floor(sy);
    if (!(fx0 > -2e9 && fx0 < 2e9 && fy0 > -2e9 && fy0 < 2e9)) {
      std::memset(out, 0, 4);
      return;
    }
    const auto x0 = static_cast<std::int32_t>(fx0), y0 = static_cast<std::int32_t>(fy0);
    const auto wx = static_cast<std::uint32_t>(std::lround((sx - fx0) * 256));
    const auto wy = static_cast<std::uint32_t>(std::lround((sy - fy0) * 256));
    blend(x0, y0, wx, wy, out);
  }

  // The four samples from (x0, y0) weighted by the 8-bit fractions (wx, wy).
  void blend(std::int32_t x0, std::int32_t y0, std::uint32_t wx, std::uint32_t wy, std::uint8_t* out) const {
    const std::uint8_t *p00, *p10, *p01, *p11;
    if (x0 >= 0 && y0 >= 0 && x0 + 1 < src.width() && y0 + 1 < src.height()) {
      p00 = src.row(y0) + std::size_t(x0) * 4;
      p10 = p00 + 4;
      p01 = p00 + src.stride();
      p11 = p01 + 4;
    } else {
      p00 = at(x0, y0);
      p10 = at(x0 + 1, y0);
      p01 = at(x0, y0 + 1);
      p11 = at(x0 + 1, y0 + 1);
    }
    const std::uint32_t w00 = (256 - wx) * (256 - wy), w10 = wx * (256 - wy), w01 = (256 - wx) * wy, w11 = wx * wy;
    for (int c = 0; c < 4; ++c)
      out[c] = static_cast<std::uint8_t>((p00[c] * w00 + p10[c] * w10 + p01[c] * w01 + p11[c] * w11 + 32768) >> 16);
  }

  // A row of `count` samples stepping (dx, dy), in 16.16 fixed point.
  void bilinear_row(double sx, double sy, double dx, double dy, std::int32_t count, std::uint8_t* out) const {
    std::int64_t fx = std::llround(sx * kOne), fy = std::llround(sy * kOne);
    const std::int64_t step_x = std::llround(dx * kOne), step_y = std::llround(dy * kOne);
    for (std::int32_t i = 0; i < count; ++i, fx += step_x, fy += step_y, out += 4) {
      const auto x0 = static_cast<std::int32_t>(fx >> 16), y0 = static_cast<std::int32_t>(fy >> 16);
      const auto wx = static_cast<std::uint32_t>((fx >> 8) & 0xFF), wy = static_cast<std::uint32_t>((fy >> 8) & 0xFF);
      blend(x0, y0, wx, wy, out);
    }
  }
};

// One axis of a map without rotation: per destination index, the two source
// indices (clamped into the picture), a mask that drops a sample beyond a
// transparent edge, and the weight of the second sample out of 256.
struct Tap {
  std::uint32_t first, second;
  std::uint32_t keep_first, keep_second;
  std::uint32_t weight;
};

std::vector<Tap> taps_of(double start, double step, std::int32_t count, std::int32_t size, Edge edge) {
  std::vector<Tap> taps(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    const double s = start + step * i;
    const double f = std::clamp(std::floor(s), -1e15, 1e15);
    const auto i0 = static_cast<std::int64_t>(f);
    const auto inside = [&](std::int64_t k) { return edge == Edge::clamp || (k >= 0 && k < size); };
    taps[std::size_t(i)] = {std::uint32_t(std::clamp<std::int64_t>(i0, 0, size - 1)),
                            std::uint32_t(std::clamp<std::int64_t>(i0 + 1, 0, size - 1)),
                            inside(i0) ? ~0u : 0u, inside(i0 + 1) ? ~0u : 0u,
                            std::uint32_t(std::lround((s - f) * 256))};
  }
  return taps;
}

// Each destination column's weight of its second sample, once for each of the
// pixel's four bytes, so the across blend reads it as a plain array.
std::vector<std::uint16_t> byte_weights(const std::vector<Tap>& cols) {
  std::vector<std::uint16_t> weights(cols.size() * 4);
  for (std::size_t i = 0; i < cols.size(); ++i)
    std::fill_n(weights.begin() + std::ptrdiff_t(i * 4), 4, static_cast<std::uint16_t>(cols[i].weight));
  return weights;
}

// (p·(256 − w) + q·w + 128) >> 8 on each byte; in 16-bit lanes this cannot
// overflow, and the loop vectorises.
[[gnu::target_clones("avx2", "default")]] void blend_bytes(const std::uint8_t* p, const std::uint8_t* q,
                                                            const std::uint16_t* w, std::size_t count,
                                                            std::uint8_t* out) {
  for (std::size_t i = 0; i < count; ++i)
    out[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(p[i] * (256 - w[i]) + q[i] * w[i] + 128) >> 8);
}

// One source row interpolated across at the destination's columns, with the
// row's own edge mask applied: the first half of a separable bilinear sample.
// The two samples of each column are gathered first, then blended in one
// vectorised pass; `first` and `second` are scratch of the row's length.
void across(const std::uint32_t* row, const std::vector<Tap>& cols, const std::vector<std::uint16_t>& weights,
            std::uint32_t keep_row, std::uint32_t* first, std::uint32_t* second, std::uint32_t* out) {
  const std::size_t n = cols.size();
  if (keep_row == 0) {
    std::fill(out, out + n, 0u);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Tap& c = cols[i];
    first[i] = row[c.first] & c.keep_first;
    second[i] = row[c.second] & c.keep_second;
  }
  blend_bytes(reinterpret_cast<const std::uint8_t*>(first), reinterpret_cast<const std::uint8_t*>(second),
              weights.data(), n * 4, reinterpret_cast<std::uint8_t*>(out));
}

// The second half: the same blend with one weight for the whole row.
[[gnu::target_clones("avx2", "default")]] void down(const std::uint32_t* top, const std::uint32_t* bottom,
                                                     std::uint32_t weight, std::size_t n, std::uint32_t* out) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(top);
  const auto* q = reinterpret_cast<const std::uint8_t*>(bottom);
  auto* o = reinterpret_cast<std::uint8_t*>(out);
  const auto w = static_cast<std::uint16_t>(weight), k = static_cast<std::uint16_t>(256 - weight);
  for (std::size_t i = 0; i < n * 4; ++i)
    o[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(p[i] * k + q[i] * w + 128) >> 8);
}

// Rows are interpolated across first and then down, as a direct four-tap
// sample would round them, so the result is the same; an across-row is kept
// while consecutive destination rows read the same source row (each source
// row is interpolated once per band under a zoom, where rows repeat).
void resample_separable(const Image& src, Image& dst, const Affine& m, const PixelRect& r, Edge edge,
                        BandPool* bands) {
  const auto cols = taps_of(m.a * (r.x + 0.5) + m.tx - 0.5, m.a, r.width, src.width(), edge);
  const auto rows = taps_of(m.d * (r.y + 0.5) + m.ty - 0.5, m.d, r.height, src.height(), edge);
  const auto weights = byte_weights(cols);
  const std::size_t n = cols.size();
  for_rows(bands, r.height, [&](std::int32_t first, std::int32_t end) {
    // Two across-rows, each remembered by the source row and mask it holds;
    // the buffer stays with the thread, so frames after the first allocate
    // nothing. A band never starts another resample, so it is never shared.
    thread_local std::vector<std::uint32_t> held;
    held.resize(4 * n);
    std::uint32_t* line[2] = {held.data(), held.data() + n};
    struct Key {
      std::int64_t row = -1;
      std::uint32_t keep = 0;
      bool operator==(const Key&) const = default;
    } key[2];
    // The across-row for (row, keep), computed into slot `spare` unless held.
    const auto fetch = [&](std::uint32_t row, std::uint32_t keep, int spare) -> int {
      const Key want{row, keep};
      for (int k = 0; k < 2; ++k)
        if (key[k] == want) return k;
      across(reinterpret_cast<const std::uint32_t*>(src.row(std::int32_t(row))), cols, weights, keep,
             held.data() + 2 * n, held.data() + 3 * n, line[spare]);
      key[spare] = want;
      return spare;
    };
    for (std::int32_t j = first; j < end; ++j) {
      const Tap& row = rows[std::size_t(j)];
      // The top row must not overwrite the bottom row the same sample needs.
      const int keep_for_bottom = key[1] == Key{row.second, row.keep_second} ? 1 : 0;
      const int top = fetch(row.first, row.keep_first, 1 - keep_for_bottom);
      const int bottom = fetch(row.second, row.keep_second, 1 - top);
      auto* out = reinterpret_cast<std::uint32_t*>(dst.row(r.y + j)) + r.x;
      down(line[top], line[bottom], row.weight, n, out);
    }
  });
}

}  // namespace

Affine Affine::after(const Affine& f) const {
  return {a * f.a + c * f.b,         b * f.a + d * f.b,         a * f.c + c * f.d,
          b * f.c + d * f.d,         a * f.tx + c * f.ty + tx,  b * f.tx + d * f.ty + ty};
}

bool Affine::finite() const {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(tx) &&
         std::isfinite(ty);
}

std::optional<Affine> Affine::inverse() const {
  const double det = a * d - b * c;
  if (!(std::abs(det) > 1e-12) || !std::isfinite(det)) return std::nullopt;
  const Affine inv{d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
  if (!inv.finite()) return std::nullopt;
  return inv;
}

void resample(const Image& src, Image& dst, const Affine& dst_from_src, const PixelRect& clip, Edge edge,
              BandPool* bands) {
  const PixelRect r = clip.intersected(dst.bounds());
  if (r.empty()) return;
  const auto inv = dst_from_src.finite() ? dst_from_src.inverse() : std::nullopt;
  if (!inv) {
    fill(dst, r, {}, bands);
    return;
  }
  const Affine m = *inv;
  // Source pixel-centre coordinates of destination pixel (x, y):
  // s = m·(x + ½, y + ½) − ½.
  const auto source_x = [&](double x, double y) { return m.a * (x + 0.5) + m.c * (y + 0.5) + m.tx - 0.5; };
  const auto source_y = [&](double x, double y) { return m.b * (x + 0.5) + m.d * (y + 0.5) + m.ty - 0.5; };
  // Whole-pixel maps copy; the corners bound every source index they read.
  bool exact = whole(m.a) && whole(m.b) && whole(m.c) && whole(m.d) && whole(source_x(r.x, r.y)) &&
               whole(source_y(r.x, r.y));
  for (const double x : {double(r.x), double(r.x + r.width)})
    for (const double y : {double(r.y), double(r.y + r.height)})
      exact = exact && std::abs(source_x(x, y)) < 1e9 && std::abs(source_y(x, y)) < 1e9;
  if (!exact && m.b == 0 && m.c == 0) {
    resample_separable(src, dst, m, r, edge, bands);
    return;
  }
  const Sampler sampler{src, edge};

  for_rows(bands, r.height, [&](std::int32_t first, std::int32_t end) {
    for (std::int32_t y = r.y + first; y < r.y + end; ++y) {
      std::uint8_t* out = dst.row(y) + std::size_t(r.x) * 4;
      double sx = source_x(r.x, y), sy = source_y(r.x, y);
      if (exact) {
        auto ix = static_cast<std::int64_t>(sx), iy = static_cast<std::int64_t>(sy);
        const auto da = static_cast<std::int64_t>(m.a), db = static_cast<std::int64_t>(m.b);
        if (da == 1 && db == 0 && iy >= 0 && iy < src.height()) {
          // A plain shift: whole runs of a source row.
          const std::int64_t lo = std::clamp<std::int64_t>(-ix, 0, r.width);
          const std::int64_t hi = std::clamp<std::int64_t>(src.width() - ix, lo, r.width);
          const std::uint8_t* row = src.row(static_cast<std::int32_t>(iy));
          if (hi > lo) std::memcpy(out + lo * 4, row + (ix + lo) * 4, std::size_t(hi - lo) * 4);
          for (std::int64_t i = 0; i < lo; ++i)
            std::memcpy(out + i * 4, sampler.at(std::int32_t(std::clamp<std::int64_t>(ix + i, -1, src.width())), std::int32_t(iy)), 4);
          for (std::int64_t i = hi; i < r.width; ++i)
            std::memcpy(out + i * 4, sampler.at(std::int32_t(std::clamp<std::int64_t>(ix + i, -1, src.width())), std::int32_t(iy)), 4);
          continue;
        }
        for (std::int32_t i = 0; i < r.width; ++i, ix += da, iy += db) {
          const auto cx = std::int32_t(std::clamp<std::int64_t>(ix, -1, src.width()));
          const auto cy = std::int32_t(std::clamp<std::int64_t>(iy, -1, src.height()));
          std::memcpy(out + std::size_t(i) * 4, sampler.at(cx, cy), 4);
        }
        continue;
      }
      if (std::abs(sx) < kFixedReach && std::abs(sy) < kFixedReach &&
          std::abs(sx + m.a * r.width) < kFixedReach && std::abs(sy + m.b * r.width) < kFixedReach) {
        sampler.bilinear_row(sx, sy, m.a, m.b, r.width, out);
        continue;
      }
      for (std::int32_t i = 0; i < r.width; ++i, sx += m.a, sy += m.b) sampler.bilinear(sx, sy, out + std::size_t(i) * 4);
    }
  });
}

}  // namespace velmora::native::image
