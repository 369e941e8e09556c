/*
 * Two arithmetic checks on image dimensions: one compares them with fixed limits, the other
 * computes a byte size and refuses overflow.
 */
#include "image/pixel_budget.h"

namespace velmora::native::image {

bool within_pixel_budget(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0 || width > kMaxImageSidePixels || height > kMaxImageSidePixels) return false;
  return width * height <= kMaxImagePixels;  // both sides are at most 2^15 here
}

std::optional<std::size_t> checked_image_bytes(std::uint64_t width, std::uint64_t height,
                                               std::uint64_t bytes_per_pixel) {
  std::size_t pixels = 0;
  std::size_t bytes = 0;
  // The builtins report a product too large for size_t, so a wrapped, too small size is never
  // returned.
  if (__builtin_mul_overflow(width, height, &pixels) || __builtin_mul_overflow(pixels, bytes_per_pixel, &bytes))
    return std::nullopt;
  return bytes;
}

}  // namespace velmora::native::image
