// CameraPresentationRenderer::draw over Cairo: the canvas and the camera frame
// are wrapped in place (ARGB32 and RGB24 share the BGRA byte order).
//
// Cairo's good filter convolves on strong reductions and costs about 5 ms for
// a 1280x720 frame in the 384x288 bubble, too much at 30 refreshes a second.
// The frame is halved with a 2 x 2 box instead until at most a halving is
// left, and bilinear sampling does the rest: the same look for a tenth of it.

#include <cairo.h>

#include <algorithm>
#include <memory>
#include <numbers>
#include <vector>

#include "recording/camera_presentation_renderer.h"

namespace velmora::native::recording {
namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

void rounded_rect_path(cairo_t* cr, const image::RectF& r, double radius) {
  radius = std::clamp(radius, 0.0, std::min(r.width, r.height) / 2);
  if (radius <= 0) {
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    return;
  }
  constexpr double pi = std::numbers::pi;
  cairo_new_sub_path(cr);
  cairo_arc(cr, r.x + r.width - radius, r.y + radius, radius, -pi / 2, 0);
  cairo_arc(cr, r.x + r.width - radius, r.y + r.height - radius, radius, 0, pi / 2);
  cairo_arc(cr, r.x + radius, r.y + r.height - radius, radius, pi / 2, pi);
  cairo_arc(cr, r.x + radius, r.y + radius, radius, pi, 3 * pi / 2);
  cairo_close_path(cr);
}

struct Pixels {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t stride = 0;
  std::vector<std::uint8_t> bytes;
};

Pixels halved(const std::uint8_t* src, std::int32_t width, std::int32_t height, std::int32_t stride) {
  Pixels out;
  out.width = width / 2;
  out.height = height / 2;
  out.stride = out.width * 4;
  out.bytes.resize(static_cast<std::size_t>(out.stride) * static_cast<std::size_t>(out.height));
  for (std::int32_t y = 0; y < out.height; ++y) {
    const std::uint8_t* a = src + static_cast<std::size_t>(2 * y) * static_cast<std::size_t>(stride);
    const std::uint8_t* b = a + stride;
    std::uint8_t* d = out.bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out.stride);
    for (std::int32_t x = 0; x < out.width; ++x, a += 8, b += 8, d += 4)
      for (int c = 0; c < 4; ++c) d[c] = static_cast<std::uint8_t>((a[c] + a[c + 4] + b[c] + b[c + 4] + 2) / 4);
  }
  return out;
}

}  // namespace

void CameraPresentationRenderer::draw(const CameraFrame& frame, const video_edit_models::VideoCameraLayerDTO& layer,
                                      image::Image& canvas) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.stride < cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, frame.width) ||
      frame.bgra.size() < static_cast<std::size_t>(frame.stride) * static_cast<std::size_t>(frame.height))
    return;
  const CameraPresentationGeometry g = geometry(layer, frame.width, frame.height, canvas.width(), canvas.height());
  if (g.target.width <= 0 || g.target.height <= 0) return;

  Surface target(cairo_image_surface_create_for_data(canvas.data(), CAIRO_FORMAT_ARGB32, canvas.width(),
                                                     canvas.height(), canvas.stride()));
  const std::uint8_t* source = frame.bgra.data();
  std::int32_t width = frame.width, height = frame.height, stride = frame.stride;
  double scale = g.scale;
  Pixels reduced;
  while (scale < 0.5 && width >= 4 && height >= 4) {
    reduced = halved(source, width, height, stride);
    source = reduced.bytes.data();
    width = reduced.width;
    height = reduced.height;
    stride = reduced.stride;
    scale *= 2;
  }
  // Cairo only reads the frame; the cast is its API's, not a write.
  Surface picture(cairo_image_surface_create_for_data(const_cast<unsigned char*>(source), CAIRO_FORMAT_RGB24, width,
                                                      height, stride));
  if (cairo_surface_status(target.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS)
    return;
  std::unique_ptr<cairo_t, ContextDeleter> owner(cairo_create(target.get()));
  cairo_t* cr = owner.get();

  const image::RectF& t = g.target;
  rounded_rect_path(cr, t, g.corner_radius);
  cairo_clip(cr);
  image::RectF inner = t;
  double inner_radius = g.corner_radius;
  if (g.border_width > 0) {
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_paint(cr);
    const double b = g.border_width;
    inner = {t.x + b, t.y + b, std::max(0.0, t.width - 2 * b), std::max(0.0, t.height - 2 * b)};
    inner_radius = std::max(0.0, g.corner_radius - b);
    cairo_new_path(cr);
    rounded_rect_path(cr, inner, inner_radius);
    cairo_clip(cr);
  }

  // Frame space to canvas space: centre on the target, scale, then mirror
  // about the frame's own vertical middle.
  cairo_translate(cr, t.x + t.width / 2, t.y + t.height / 2);
  cairo_scale(cr, g.mirrored ? -scale : scale, scale);
  cairo_translate(cr, -width / 2.0, -height / 2.0);
  cairo_set_source_surface(cr, picture.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_surface_flush(target.get());
}

}  // namespace velmora::native::recording
