#include "image/plane_resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <vector>

namespace velmora::native::image {
namespace {

bool whole(double v) { return v == std::floor(v); }

void fill_rect(const Plane& dst, const PixelRect& r, std::uint8_t value) {
  for (std::int32_t y = r.y; y < r.y + r.height; ++y) std::memset(dst.row(y) + r.x, value, std::size_t(r.width));
}

// One axis of a map without rotation: per destination index, the two source
// indices (clamped into the plane), whether each lies inside it, and the
// weight of the second out of 256.
struct Tap {
  std::uint32_t first, second;
  bool inside_first, inside_second;
  std::uint16_t weight;
};

std::vector<Tap> taps_of(double start, double step, std::int32_t count, std::int32_t size) {
  std::vector<Tap> taps(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    const double s = start + step * i;
    const double f = std::clamp(std::floor(s), -1e15, 1e15);
    const auto i0 = static_cast<std::int64_t>(f);
    const auto inside = [&](std::int64_t k) { return k >= 0 && k < size; };
    taps[std::size_t(i)] = {std::uint32_t(std::clamp<std::int64_t>(i0, 0, size - 1)),
                            std::uint32_t(std::clamp<std::int64_t>(i0 + 1, 0, size - 1)), inside(i0), inside(i0 + 1),
                            static_cast<std::uint16_t>(std::lround((s - f) * 256))};
  }
  return taps;
}

[[gnu::target_clones("avx2", "default")]] void blend_rows(const std::uint8_t* __restrict p,
                                                           const std::uint8_t* __restrict q, std::uint16_t w,
                                                           std::size_t count, std::uint8_t* __restrict out) {
  const auto k = static_cast<std::uint16_t>(256 - w);
  for (std::size_t i = 0; i < count; ++i)
    out[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(p[i] * k + q[i] * w + 128) >> 8);
}

inline std::uint8_t blend(std::uint16_t a, std::uint16_t b, std::uint16_t w) {
  return static_cast<std::uint8_t>(static_cast<std::uint16_t>(a * (256 - w) + b * w + 128) >> 8);
}

// Sixteen destination columns whose samples all lie in one 16-byte run of the
// source row: both samples of each column are picked out of one load.
struct Block {
  std::uint32_t base = 0;      // the run's first index in the row
  std::uint8_t pick[16] = {};  // each column's first sample, from base
  std::uint16_t weight[16] = {};
};

[[gnu::target("avx2")]] void blocks_across(const std::uint8_t* p, const Block* blocks, std::size_t count,
                                           std::uint8_t* out) {
  const __m128i one = _mm_set1_epi8(1);
  const __m256i full = _mm256_set1_epi16(256), half = _mm256_set1_epi16(128);
  for (std::size_t b = 0; b < count; ++b, out += 16) {
    const Block& block = blocks[b];
    const __m128i run = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + block.base));
    const __m128i pick = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block.pick));
    const __m256i first = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(run, pick));
    const __m256i second = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(run, _mm_add_epi8(pick, one)));
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block.weight));
    __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(first, _mm256_sub_epi16(full, w)), _mm256_mullo_epi16(second, w));
    sum = _mm256_srli_epi16(_mm256_add_epi16(sum, half), 8);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(sum, sum), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
  }
}

// One source row interpolated across at the destination's columns. Where the
// map magnifies, runs of sixteen columns take their samples from one load of
// the row; where it moves by a fraction of a pixel without scaling, the row
// is blended with itself one sample on; every other column samples alone.
class Across {
 public:
  Across(double start, double step, std::int32_t count, std::int32_t size)
      : taps_(taps_of(start, step, count, size)) {
    const auto inner = [&](std::size_t i) {
      return taps_[i].inside_first && taps_[i].inside_second && taps_[i].second == taps_[i].first + 1;
    };
    const std::size_t n = taps_.size();
    while (lo_ < n && !inner(lo_)) ++lo_;
    hi_ = lo_;
    while (hi_ < n && inner(hi_)) ++hi_;
    bool shift = step == 1 && hi_ > lo_;
    for (std::size_t i = lo_ + 1; shift && i < hi_; ++i)
      shift = taps_[i].first == taps_[lo_].first + (i - lo_) && taps_[i].weight == taps_[lo_].weight;
    if (shift) {
      shift_ = true;
      return;
    }
    static const bool kAvx2 = __builtin_cpu_supports("avx2");
    if (!kAvx2) return;
    // Whole blocks of inner columns from lo_ whose samples fit one load that
    // stays inside the row.
    for (std::size_t i = lo_; i + 16 <= hi_; i += 16) {
      Block block;
      block.base = taps_[i].first;
      bool fits = std::size_t(block.base) + 16 <= std::size_t(size);
      for (std::size_t k = 0; fits && k < 16; ++k) {
        const std::uint32_t at = taps_[i + k].first;
        fits = at >= block.base && at + 1 - block.base < 16;
        block.pick[k] = std::uint8_t(at - block.base);
        block.weight[k] = taps_[i + k].weight;
      }
      if (!fits) break;
      blocks_.push_back(block);
    }
  }

  void row(const std::uint8_t* p, std::uint8_t outside, std::uint8_t* out) const {
    std::size_t from = lo_;
    if (shift_) {
      blend_rows(p + taps_[lo_].first, p + taps_[lo_].first + 1, taps_[lo_].weight, hi_ - lo_, out + lo_);
      from = hi_;
    } else if (!blocks_.empty()) {
      blocks_across(p, blocks_.data(), blocks_.size(), out + lo_);
      from = lo_ + 16 * blocks_.size();
    }
    sample(p, outside, 0, lo_, out);
    sample(p, outside, from, taps_.size(), out);
  }

 private:
  void sample(const std::uint8_t* p, std::uint8_t outside, std::size_t from, std::size_t to, std::uint8_t* out) const {
    for (std::size_t i = from; i < to; ++i) {
      const Tap& c = taps_[i];
      out[i] = blend(c.inside_first ? p[c.first] : outside, c.inside_second ? p[c.second] : outside, c.weight);
    }
  }

  std::vector<Tap> taps_;
  std::size_t lo_ = 0, hi_ = 0;  // the columns whose two samples are neighbours inside the row
  bool shift_ = false;
  std::vector<Block> blocks_;
};

// As the BGRA resampler: each source row is interpolated across once per band
// while consecutive destination rows read it, then the rows blended down.
void resample_separable(const PlaneView& src, const Plane& dst, const Affine& m, const PixelRect& r,
                        std::uint8_t outside, BandPool* bands) {
  const Across across(m.a * (r.x + 0.5) + m.tx - 0.5, m.a, r.width, src.width);
  const auto rows = taps_of(m.d * (r.y + 0.5) + m.ty - 0.5, m.d, r.height, src.height);
  const std::size_t n = std::size_t(r.width);
  for_rows(bands, r.height, [&](std::int32_t first, std::int32_t end) {
    // A band never starts another resample, so its thread's buffer is its own.
    thread_local std::vector<std::uint8_t> held;
    held.resize(2 * n);
    std::uint8_t* line[2] = {held.data(), held.data() + n};
    struct Key {
      std::int64_t row = -1;
      bool inside = false;
      bool operator==(const Key&) const = default;
    } key[2];
    const auto fetch = [&](std::uint32_t row, bool inside, int spare) -> int {
      const Key want{row, inside};
      for (int k = 0; k < 2; ++k)
        if (key[k] == want) return k;
      if (inside) {
        across.row(src.row(std::int32_t(row)), outside, line[spare]);
      } else {
        std::memset(line[spare], outside, n);
      }
      key[spare] = want;
      return spare;
    };
    for (std::int32_t j = first; j < end; ++j) {
      const Tap& row = rows[std::size_t(j)];
      const int keep_for_bottom = key[1] == Key{row.second, row.inside_second} ? 1 : 0;
      const int top = fetch(row.first, row.inside_first, 1 - keep_for_bottom);
      const int bottom = fetch(row.second, row.inside_second, 1 - top);
      std::uint8_t* out = dst.row(r.y + j) + r.x;
      if (row.weight == 0) {
        std::memcpy(out, line[top], n);
      } else {
        blend_rows(line[top], line[bottom], row.weight, n, out);
      }
    }
  });
}

// Any other map, one bilinear sample at a time.
void resample_general(const PlaneView& src, const Plane& dst, const Affine& m, const PixelRect& r,
                      std::uint8_t outside, BandPool* bands) {
  const auto at = [&](std::int64_t x, std::int64_t y) -> std::uint32_t {
    return x < 0 || y < 0 || x >= src.width || y >= src.height ? outside : src.row(std::int32_t(y))[x];
  };
  for_rows(bands, r.height, [&](std::int32_t first, std::int32_t end) {
    for (std::int32_t y = r.y + first; y < r.y + end; ++y) {
      std::uint8_t* out = dst.row(y);
      for (std::int32_t x = r.x; x < r.x + r.width; ++x) {
        const double sx = m.a * (x + 0.5) + m.c * (y + 0.5) + m.tx - 0.5;
        const double sy = m.b * (x + 0.5) + m.d * (y + 0.5) + m.ty - 0.5;
        const double fx = std::floor(sx), fy = std::floor(sy);
        if (!(fx > -2e9 && fx < 2e9 && fy > -2e9 && fy < 2e9)) {
          out[x] = outside;
          continue;
        }
        const auto x0 = static_cast<std::int64_t>(fx), y0 = static_cast<std::int64_t>(fy);
        const auto wx = static_cast<std::uint32_t>(std::lround((sx - fx) * 256));
        const auto wy = static_cast<std::uint32_t>(std::lround((sy - fy) * 256));
        const std::uint32_t sum = at(x0, y0) * (256 - wx) * (256 - wy) + at(x0 + 1, y0) * wx * (256 - wy) +
                                  at(x0, y0 + 1) * (256 - wx) * wy + at(x0 + 1, y0 + 1) * wx * wy;
        out[x] = static_cast<std::uint8_t>((sum + 32768) >> 16);
      }
    }
  });
}

}  // namespace

void resample_plane(const PlaneView& src, const Plane& dst, const Affine& dst_from_src, const PixelRect& clip,
                    std::uint8_t outside, BandPool* bands) {
  const PixelRect r = clip.intersected(dst.bounds());
  if (r.empty()) return;
  const auto inv = dst_from_src.finite() ? dst_from_src.inverse() : std::nullopt;
  if (!inv || src.width <= 0 || src.height <= 0) {
    fill_rect(dst, r, outside);
    return;
  }
  const Affine m = *inv;
  const double sx = m.a * (r.x + 0.5) + m.c * (r.y + 0.5) + m.tx - 0.5;
  const double sy = m.b * (r.x + 0.5) + m.d * (r.y + 0.5) + m.ty - 0.5;
  if (m.a == 1 && m.d == 1 && m.b == 0 && m.c == 0 && whole(sx) && whole(sy) && std::abs(sx) < 1e9 &&
      std::abs(sy) < 1e9) {
    // A shift by whole pixels: runs of source rows.
    const auto ix = static_cast<std::int64_t>(sx), iy = static_cast<std::int64_t>(sy);
    const std::int64_t lo = std::clamp<std::int64_t>(-ix, 0, r.width);
    const std::int64_t hi = std::clamp<std::int64_t>(src.width - ix, lo, r.width);
    for_rows(bands, r.height, [&](std::int32_t first, std::int32_t end) {
      for (std::int32_t j = first; j < end; ++j) {
        std::uint8_t* out = dst.row(r.y + j) + r.x;
        const std::int64_t y = iy + j;
        if (y < 0 || y >= src.height) {
          std::memset(out, outside, std::size_t(r.width));
          continue;
        }
        std::memset(out, outside, std::size_t(lo));
        if (hi > lo) std::memcpy(out + lo, src.row(std::int32_t(y)) + ix + lo, std::size_t(hi - lo));
        std::memset(out + hi, outside, std::size_t(r.width - hi));
      }
    });
    return;
  }
  if (m.b == 0 && m.c == 0) {
    resample_separable(src, dst, m, r, outside, bands);
    return;
  }
  resample_general(src, dst, m, r, outside, bands);
}

}  // namespace velmora::native::image
