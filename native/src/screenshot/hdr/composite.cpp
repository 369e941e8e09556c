/*
 * Brightens linear pixels under a mask, flattens them onto white, finds their peak and builds the
 * table that brings 16-bit codes down to 8-bit levels. The image functions split the rows into
 * bands and call the *_pixels functions on flat ranges. Bands do not overlap, so pixels are
 * changed in place without a lock.
 */
#include "screenshot/hdr/composite.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace velmora::native::screenshot::hdr {
namespace {

// Calls body(first, end) over pixel ranges, a band of rows each.
template <class Body>
void for_pixels(const LinearImage& image, image::BandPool* pool, Body&& body) {
  // With a width of 100, rows 2 to 4 become pixels 200 to 400, end excluded.
  const std::size_t width = image.size.width;
  image::for_rows(pool, static_cast<std::int32_t>(image.size.height), [&](std::int32_t first, std::int32_t end) {
    body(static_cast<std::size_t>(first) * width, static_cast<std::size_t>(end) * width);
  });
}

}  // namespace

void composite_pixels(float* rgba, const DecodedPng& mask, std::size_t first_pixel, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    // rgba starts at the band but the mask at the image, hence first_pixel. A mask value of 0.5
    // gives a gain of 2.5; alpha is untouched.
    const float gain = 1.0f + 3.0f * std::clamp(mask_value(mask, first_pixel + i), 0.0f, 1.0f);  // m·4c + (1 − m)·c
    for (std::size_t c = 0; c < 3; ++c) rgba[i * 4 + c] *= gain;
  }
}

void over_white_pixels(float* rgba, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels * 4; i += 4) {
    const float a = std::clamp(rgba[i + 3], 0.0f, 1.0f);
    // Colour 0.8 at alpha 0.25 gives 0.2 + 0.75 = 0.95. Colour is not clamped, so highlights above
    // 1 survive.
    for (std::size_t c = 0; c < 3; ++c) rgba[i + c] = rgba[i + c] * a + (1.0f - a);
    rgba[i + 3] = 1.0f;
  }
}

float peak_pixels(const float* rgba, std::size_t pixels) {
  // Starting at zero makes an empty range or all-negative colours answer 0.
  float top = 0.0f;
  for (std::size_t i = 0; i < pixels * 4; i += 4) top = std::max({top, rgba[i], rgba[i + 1], rgba[i + 2]});
  return top;
}

void composite(LinearImage& image, const DecodedPng& mask, image::BandPool* pool) {
  for_pixels(image, pool, [&](std::size_t first, std::size_t end) {
    composite_pixels(&image.rgba[first * 4], mask, first, end - first);
  });
}

void over_white(LinearImage& image, image::BandPool* pool) {
  for_pixels(image, pool, [&](std::size_t first, std::size_t end) { over_white_pixels(&image.rgba[first * 4], end - first); });
}

float peak(const LinearImage& image, image::BandPool* pool) {
  std::mutex mutex;
  float top = 0.0f;  // guarded by mutex
  for_pixels(image, pool, [&](std::size_t first, std::size_t end) {
    const float band = peak_pixels(&image.rgba[first * 4], end - first);
    // Taken once per band, not per pixel; the order of the bands does not change a maximum.
    std::lock_guard lock(mutex);
    top = std::max(top, band);
  });
  return top;
}

std::vector<std::uint8_t> standard_range_levels(std::uint16_t peak_code) {
  const float top = fast_linear_from_pq(peak_code);
  // BT.2390's EETF with no black lift: signals normalised to the source
  // peak, a knee at 1.5·target − 0.5, and a spline from the knee to the target.
  const double source = pq_from_linear(top);
  const double target = pq_from_linear(1.0) / source;
  // A target of 0.8 puts the knee at 0.7. These values are used only when the peak is above 1.0,
  // which keeps target and knee below 1 and the division by 1 − knee valid.
  const double knee = 1.5 * target - 0.5;
  std::vector<std::uint8_t> levels(65536);
  for (std::size_t code = 0; code < levels.size(); ++code) {
    float v = fast_linear_from_pq(static_cast<std::uint16_t>(code));
    if (top > 1.0f) {
      double e = fast_pq_from_linear(v) / source;
      if (e > knee) {
        // At t = 0 the spline yields the knee, at t = 1 the target, so the peak lands on linear
        // 1.0. It is meant for e up to 1: peak_code should be no lower than the codes looked up.
        const double t = (e - knee) / (1.0 - knee);
        const double t2 = t * t, t3 = t2 * t;
        e = (2 * t3 - 3 * t2 + 1) * knee + (t3 - 2 * t2 + t) * (1.0 - knee) + (-2 * t3 + 3 * t2) * target;
      }
      // The conversion takes a 16-bit code, so the signal is clamped and rounded first to stay
      // within 65535.
      v = fast_linear_from_pq(static_cast<std::uint16_t>(std::lround(std::clamp(e * source, 0.0, 1.0) * 65535.0)));
    }
    levels[code] = display_p3_level(v);
  }
  return levels;
}

}  // namespace velmora::native::screenshot::hdr
