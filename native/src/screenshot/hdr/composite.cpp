#include "screenshot/hdr/composite.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora::native::screenshot::hdr {

void composite(LinearImage& image, const DecodedPng& mask) {
  for (std::size_t i = 0, px = 0; i < image.rgba.size(); i += 4, ++px) {
    const float gain = 1.0f + 3.0f * std::clamp(mask_value(mask, px), 0.0f, 1.0f);  // m·4c + (1 − m)·c
    for (std::size_t c = 0; c < 3; ++c) image.rgba[i + c] *= gain;
  }
}

void over_white(LinearImage& image) {
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    const float a = std::clamp(image.rgba[i + 3], 0.0f, 1.0f);
    for (std::size_t c = 0; c < 3; ++c) image.rgba[i + c] = image.rgba[i + c] * a + (1.0f - a);
    image.rgba[i + 3] = 1.0f;
  }
}

float peak(const LinearImage& image) {
  float top = 0.0f;
  for (std::size_t i = 0; i < image.rgba.size(); i += 4)
    top = std::max({top, image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]});
  return top;
}

LinearImage tone_mapped_to_standard_range(LinearImage image) {
  LinearImage out = std::move(image);
  const float top = peak(out);
  if (top > 1.0f) {
    // BT.2390's EETF with no black lift: signals normalised to the source
    // peak, a knee at 1.5·target − 0.5, and a spline from the knee to the target.
    const double source = pq_from_linear(top);
    const double target = pq_from_linear(1.0) / source;
    const double knee = 1.5 * target - 0.5;
    for (std::size_t i = 0; i < out.rgba.size(); i += 4) {
      for (std::size_t c = 0; c < 3; ++c) {
        double e = fast_pq_from_linear(out.rgba[i + c]) / source;
        if (e > knee) {
          const double t = (e - knee) / (1.0 - knee);
          const double t2 = t * t, t3 = t2 * t;
          e = (2 * t3 - 3 * t2 + 1) * knee + (t3 - 2 * t2 + t) * (1.0 - knee) + (-2 * t3 + 3 * t2) * target;
        }
        out.rgba[i + c] = fast_linear_from_pq(static_cast<std::uint16_t>(std::lround(std::clamp(e * source, 0.0, 1.0) * 65535.0)));
      }
    }
  }
  for (float& v : out.rgba) v = std::clamp(v, 0.0f, 1.0f);
  return out;
}

}  // namespace velmora::native::screenshot::hdr
