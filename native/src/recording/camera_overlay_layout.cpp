/*
 * Places the camera picture on a canvas in whole-canvas pixels, turns that into fractions of the
 * output, and maps the fractions back onto a capture area. Drags work on the fractions, so pixel
 * distances are divided by the capture size before clamping.
 */
#include "recording/camera_overlay_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmora::native::recording::CameraOverlayLayout {
namespace {

std::int64_t down_to_even(std::int64_t v) { return v & ~std::int64_t{1}; }

// Both comparisons would let NaN through, hence the check first. With a size of 0.2 the origin
// stays within 0 to 0.8.
double clamp_origin(double v, double size) {
  if (std::isnan(v)) v = 0;
  return std::min(std::max(v, 0.0), 1 - size);
}

}  // namespace

// A 1920×1080 canvas gives a 384×288 picture with margin 24, so bottomRight lands at x 1512, y
// 768.
models::Rect rect(models::Size canvas, CameraPosition position,
                  const std::optional<RecordingCameraPlacementDTO>& placement) {
  const std::int64_t W = canvas.width >= 3 ? canvas.width : 2;
  const std::int64_t H = canvas.height >= 3 ? canvas.height : 2;
  const auto w0 = static_cast<std::int64_t>(std::floor(static_cast<double>(W) * 0.2));
  const std::int64_t bw = w0 >= 384 ? 384 : down_to_even(std::max<std::int64_t>(w0, 2));
  const auto h0 = static_cast<std::int64_t>(std::floor(static_cast<double>(bw) * 0.75));
  const std::int64_t bh = h0 < 2 ? 2 : std::max<std::int64_t>(down_to_even(std::min(h0, H)), 2);
  // On small canvases the margin shrinks to half the free space, so the picture still fits.
  const std::int64_t m = std::min<std::int64_t>(24, std::max<std::int64_t>(0, std::min((W - bw) / 2, (H - bh) / 2)));
  const std::int64_t right = std::max<std::int64_t>(0, W - bw - m);
  const std::int64_t bottom = std::max<std::int64_t>(0, H - m - bh);

  double x = 0;
  double y = 0;
  if (placement) {
    // A placement is in ten-thousandths of the free space and ignores the margin: 5000 on a 1920
    // canvas gives x 768, the centre.
    x = static_cast<double>(placement->x) * static_cast<double>(W - bw) / 10000;
    y = static_cast<double>(placement->y) * static_cast<double>(H - bh) / 10000;
  } else {
    const bool is_right = position == CameraPosition::topRight || position == CameraPosition::bottomRight;
    const bool is_bottom = position == CameraPosition::bottomLeft || position == CameraPosition::bottomRight;
    x = static_cast<double>(is_right ? right : m);
    y = static_cast<double>(is_bottom ? bottom : m);
  }
  return {x, y, static_cast<double>(std::min(W, bw)), static_cast<double>(std::min(H, bh))};
}

NormalizedVideoRectDTO normalized(const models::Rect& pixels, models::Size output) {
  const auto w = static_cast<double>(output.width);
  const auto h = static_cast<double>(output.height);
  return {pixels.x / w, pixels.y / h, pixels.width / w, pixels.height / h};
}

models::Rect panel_frame(const NormalizedVideoRectDTO& r, const models::Rect& capture) {
  return {capture.x + r.x * capture.width, capture.y + r.y * capture.height, r.width * capture.width,
          r.height * capture.height};
}

std::optional<NormalizedVideoRectDTO> moved(const NormalizedVideoRectDTO& r, double dx, double dy,
                                            const models::Rect& capture) {
  NormalizedVideoRectDTO out = r;
  out.x = clamp_origin(r.x + dx / capture.width, r.width);
  out.y = clamp_origin(r.y + dy / capture.height, r.height);
  // Nothing is returned when the clamp cancels the drag, as when pushing further against an edge.
  if (out.x == r.x && out.y == r.y) return std::nullopt;
  return out;
}

}  // namespace velmora::native::recording::CameraOverlayLayout
