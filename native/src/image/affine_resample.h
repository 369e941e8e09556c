#pragma once
// Draws an image through an affine map, sampling bilinearly. Maps are in
// pixels with the origin at the top-left and y downward: a point (x, y) of the
// source lands at (a·x + c·y + tx, b·x + d·y + ty) of the destination. Pixel
// (i, j) is the unit square from (i, j), sampled at its centre, so a map that
// moves by whole pixels (and turns by quarter turns) copies pixels exactly.
// A map without rotation is sampled separably: each source row is
// interpolated once and kept while the next output rows reuse it. The inner
// loops are left for the compiler to vectorise, built for AVX2 and the
// default at once, as is compositing's source-over.

#include <optional>

#include "image/band_pool.h"
#include "image/image.h"

namespace velmora::native::image {

struct Affine {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Affine translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Affine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  // This map after `first`.
  Affine after(const Affine& first) const;
  // None when the map flattens the plane.
  std::optional<Affine> inverse() const;
  bool finite() const;
  bool operator==(const Affine&) const = default;
};

enum class Edge {
  transparent,  // nothing beyond the source's pixels
  clamp,        // the source's edge pixels extended without end
};

// Replaces the pixels of `clip` (in dst) with the source seen through the map.
// A map that is not invertible or not finite leaves the clip transparent.
void resample(const Image& src, Image& dst, const Affine& dst_from_src, const PixelRect& clip, Edge edge,
              BandPool* bands = nullptr);

}  // namespace velmora::native::image
