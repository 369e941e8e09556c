/*
 * Fills, blends and copies rectangles of premultiplied four-byte pixels, mostly as whole 32-bit
 * words with alpha in the top byte. Each drawing call first clips its rectangle to the
 * destination, through landing when a source image is placed, and then works row by row. Calls
 * given a BandPool split those rows into bands, which need no locking because they write disjoint
 * rows. opaque_runs prepares per-row spans that let one form of source_over copy pixels instead of
 * blending them.
 */
#include "image/compositing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora::native::image {
namespace {

// x·a / 255, rounded, for 8-bit x and a.
inline std::uint32_t scale255(std::uint32_t x, std::uint32_t a) {
  const std::uint32_t t = x * a + 128;
  return (t + (t >> 8)) >> 8;
}

// s + d·(255 − sa)/255 on each byte of a premultiplied pixel word, capped at
// 255 (for a source that is not validly premultiplied), two bytes a step.
// A transparent source keeps d and an opaque one gives s exactly, so callers
// need no branches and the loops vectorise. A source of alpha 0 counts as
// fully transparent whatever its colour bytes hold.
inline std::uint32_t over(std::uint32_t d, std::uint32_t s) {
  s &= (s >> 24) != 0 ? ~0u : 0u;
  const std::uint32_t keep = 255 - (s >> 24);
  const auto scaled = [keep](std::uint32_t lanes) {
    // Each 16-bit lane holds one product, at most 255 * 255 + 128 = 65153, so nothing carries into
    // its neighbour. For d = 200 and keep = 127: 25400 + 128 = 25528, plus 25528 >> 8 = 99 gives
    // 25627, and >> 8 gives 100.
    const std::uint32_t t = lanes * keep + 0x00800080u;
    return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  };
  const auto capped = [](std::uint32_t sum) {
    // A sum above 255 sets bit 8 of its lane, and carry - (carry >> 8) turns that bit into 0xFF
    // over the lane. So 200 + 100 = 0x12C becomes 0x1FF and is masked to 255, while smaller sums
    // pass unchanged.
    const std::uint32_t carry = sum & 0x01000100u;
    return (sum | (carry - (carry >> 8))) & 0x00FF00FFu;
  };
  const std::uint32_t rb = capped((s & 0x00FF00FFu) + scaled(d & 0x00FF00FFu));
  const std::uint32_t ag = capped(((s >> 8) & 0x00FF00FFu) + scaled((d >> 8) & 0x00FF00FFu));
  return rb | (ag << 8);
}

// A plain function so the count is a local the vectoriser can rely on.
[[gnu::target_clones("avx2", "default")]] void over_row(std::uint32_t* d, const std::uint32_t* s,
                                                         std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) d[i] = over(d[i], s[i]);
}

std::uint8_t to_byte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// The part of a src placed at (x, y) that lands on dst, in dst pixels.
PixelRect landing(const Image& dst, const PixelRect& src_part, std::int32_t x, std::int32_t y) {
  // Worked out in 64 bits so that an offset near the 32-bit limits cannot overflow. A part at
  // column 10, 50 wide, placed at x = -30 on a dst 100 wide spans -20 to 30 and lands as columns 0
  // to 29.
  const std::int64_t x0 = std::int64_t(x) + src_part.x, y0 = std::int64_t(y) + src_part.y;
  const std::int64_t x1 = std::clamp<std::int64_t>(x0 + src_part.width, 0, dst.width());
  const std::int64_t y1 = std::clamp<std::int64_t>(y0 + src_part.height, 0, dst.height());
  const std::int64_t cx0 = std::clamp<std::int64_t>(x0, 0, dst.width()), cy0 = std::clamp<std::int64_t>(y0, 0, dst.height());
  if (x1 <= cx0 || y1 <= cy0) return {};
  return {std::int32_t(cx0), std::int32_t(cy0), std::int32_t(x1 - cx0), std::int32_t(y1 - cy0)};
}

}  // namespace

// A pixel is covered when its centre lies in the half-open rectangle: x = 1.5 with width 2 gives
// edges 1 and 3, so pixels 1 and 2. Rectangles that meet at the same edge value therefore never
// share a pixel. An edge that is not finite becomes 0, and the others are clamped before they are
// narrowed to 32 bits.
PixelRect pixels_covering(const RectF& rect) {
  const auto edge = [](double v) {
    const double e = std::ceil(v - 0.5);
    return std::isfinite(e) ? std::clamp(e, -double(kMaxSide) * 4, double(kMaxSide) * 4) : 0.0;
  };
  const double x0 = edge(rect.x), y0 = edge(rect.y);
  const double x1 = edge(rect.x + rect.width), y1 = edge(rect.y + rect.height);
  if (!(x1 > x0 && y1 > y0)) return {};
  return {std::int32_t(x0), std::int32_t(y0), std::int32_t(x1 - x0), std::int32_t(y1 - y0)};
}

// A pixel counts as painted when any of its four bytes is non-zero, not only its alpha.
PixelRect painted_bounds(const Image& img) {
  PixelRect box;
  for (std::int32_t y = 0; y < img.height(); ++y) {
    const auto* words = reinterpret_cast<const std::uint32_t*>(img.row(y));
    std::int32_t first = 0, last = img.width() - 1;
    while (first <= last && words[first] == 0) ++first;
    // Past this point words[first] is non-zero, so the backward scan stops there at the latest and
    // needs no bounds check.
    if (first > last) continue;
    while (words[last] == 0) --last;
    box = box.united({first, y, last - first + 1, 1});
  }
  return box;
}

Bgra premultiplied(const Rgba& color) {
  // Colours are multiplied by alpha before the single rounding to bytes: red 1.0 at alpha 0.5
  // gives 128 for both red and alpha.
  const double a = std::clamp(color.a, 0.0, 1.0);
  return {to_byte(color.b * a), to_byte(color.g * a), to_byte(color.r * a), to_byte(a)};
}

// Overwrites the pixels, alpha included, so a transparent colour clears the rectangle; fill_over
// blends instead.
void fill(Image& dst, const PixelRect& rect, Bgra color, BandPool* bands) {
  const PixelRect r = rect.intersected(dst.bounds());
  if (r.empty()) return;
  std::uint32_t word;
  std::memcpy(&word, &color, 4);
  for_rows(bands, r.height, [&](std::int32_t first, std::int32_t end) {
    for (std::int32_t y = r.y + first; y < r.y + end; ++y) {
      auto* p = reinterpret_cast<std::uint32_t*>(dst.row(y)) + r.x;
      std::fill(p, p + r.width, word);
    }
  });
}

void fill_over(Image& dst, const PixelRect& rect, Bgra color) {
  const PixelRect r = rect.intersected(dst.bounds());
  if (r.empty() || color.a == 0) return;
  std::uint32_t s;
  std::memcpy(&s, &color, 4);
  for (std::int32_t y = r.y; y < r.y + r.height; ++y) {
    auto* p = reinterpret_cast<std::uint32_t*>(dst.row(y)) + r.x;
    for (std::int32_t x = 0; x < r.width; ++x) p[x] = over(p[x], s);
  }
}

void source_over(Image& dst, const Image& src, std::int32_t x, std::int32_t y, BandPool* bands) {
  // Only the damaged part of src is read, so dst keeps its pixels wherever the rest of src would
  // fall.
  const PixelRect part = src.damage();
  const PixelRect r = landing(dst, part, x, y);
  if (r.empty()) return;
  for_rows(bands, r.height, [&](std::int32_t first, std::int32_t end) {
    for (std::int32_t row = r.y + first; row < r.y + end; ++row) {
      auto* d = reinterpret_cast<std::uint32_t*>(dst.row(row)) + r.x;
      const auto* s = reinterpret_cast<const std::uint32_t*>(src.row(row - y)) + (r.x - x);
      over_row(d, s, r.width);
    }
  });
}

// Whether every pixel word of [first, end) is opaque: one reduction without an
// early way out, so the loop vectorises.
[[gnu::target_clones("avx2", "default")]] static bool all_opaque(const std::uint32_t* words, std::int32_t first,
                                                                  std::int32_t end) {
  std::uint32_t alpha = 0xFF000000u;
  // The AND keeps an alpha bit only if every word has it, so one pixel below 255 makes the result
  // differ. An empty range counts as opaque.
  for (std::int32_t x = first; x < end; ++x) alpha &= words[x];
  return alpha == 0xFF000000u;
}

std::vector<OpaqueRun> opaque_runs(const Image& img) {
  std::vector<OpaqueRun> runs(std::size_t(img.height()));
  for (std::int32_t y = 0; y < img.height(); ++y) {
    const std::uint8_t* row = img.row(y);
    std::int32_t a = 0, b = img.width();
    while (a < b && row[a * 4 + 3] != 255) ++a;
    while (b > a && row[(b - 1) * 4 + 3] != 255) --b;
    // The scans above trim only the ends. Alphas 0, 255, 255, 128 give the run {1, 3}, but 255, 0,
    // 255 has a hole inside and falls back to an empty run, which makes source_over blend the
    // whole row.
    if (!all_opaque(reinterpret_cast<const std::uint32_t*>(row), a, b)) a = b = 0;
    runs[std::size_t(y)] = {a, b};
  }
  return runs;
}

void source_over(Image& dst, const Image& src, std::int32_t x, std::int32_t y, const std::vector<OpaqueRun>& opaque,
                 BandPool* bands) {
  const PixelRect r = landing(dst, src.damage(), x, y);
  // Only the number of runs is checked against src, so they must have been taken from its present
  // pixels: a stale run would copy translucent pixels without blending.
  if (r.empty() || opaque.size() != std::size_t(src.height())) return source_over(dst, src, x, y, bands);
  for_rows(bands, r.height, [&](std::int32_t first, std::int32_t end) {
    for (std::int32_t row = r.y + first; row < r.y + end; ++row) {
      auto* d = reinterpret_cast<std::uint32_t*>(dst.row(row)) + r.x;
      const auto* s = reinterpret_cast<const std::uint32_t*>(src.row(row - y)) + (r.x - x);
      // The row's opaque run, in the columns of the landing.
      const OpaqueRun run = opaque[std::size_t(row - y)];
      // A run of source columns 2 to 8 (end excluded), with the landing starting at source column
      // 5 and 10 wide, gives a = 0 and b = 3: three pixels are copied and seven blended. The lower
      // bound a on b keeps the copy length from going negative.
      const std::int32_t a = std::clamp(run.first - (r.x - x), 0, r.width);
      const std::int32_t b = std::clamp(run.end - (r.x - x), a, r.width);
      over_row(d, s, a);
      std::memcpy(d + a, s + a, std::size_t(b - a) * 4);
      over_row(d + b, s + b, r.width - b);
    }
  });
}

// Takes the whole of src, not just its damage, and replaces dst outright, transparent pixels
// included. The rows are moved with memcpy, so the two images must not overlap in memory.
void copy_into(Image& dst, const Image& src, std::int32_t x, std::int32_t y, BandPool* bands) {
  const PixelRect r = landing(dst, src.bounds(), x, y);
  if (r.empty()) return;
  for_rows(bands, r.height, [&](std::int32_t first, std::int32_t end) {
    for (std::int32_t row = r.y + first; row < r.y + end; ++row)
      std::memcpy(dst.row(row) + std::size_t(r.x) * 4, src.row(row - y) + std::size_t(r.x - x) * 4,
                  std::size_t(r.width) * 4);
  });
}

}  // namespace velmora::native::image
