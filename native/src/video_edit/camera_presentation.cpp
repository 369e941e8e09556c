#include "video_edit/camera_presentation.h"

#include <algorithm>
#include <cmath>

#include "image/affine_resample.h"
#include "image/compositing.h"
#include "image/rounded_mask.h"
#include "recording/camera_presentation_renderer.h"

namespace velmora::native::video_edit {
namespace {

// Lays white over the ring between the outer outline and the one inset by
// `width`, in proportion to the ring's coverage of each pixel.
void draw_border(image::Image& img, std::int32_t ox, std::int32_t oy, const image::RectF& box, double radius,
                 double width) {
  const image::RectF inner{box.x + width, box.y + width, box.width - 2 * width, box.height - 2 * width};
  const double inner_radius = std::max(0.0, radius - width);
  for (std::int32_t y = 0; y < img.height(); ++y) {
    for (std::int32_t x = 0; x < img.width(); ++x) {
      const image::PointF p{ox + x + 0.5, oy + y + 0.5};
      const double ring = image::rounded_rect_coverage(box, radius, p) - image::rounded_rect_coverage(inner, inner_radius, p);
      if (ring <= 0) continue;
      image::fill_over(img, {x, y, 1, 1}, image::premultiplied({1, 1, 1, std::min(ring, 1.0)}));
    }
  }
}

}  // namespace

std::optional<PlacedImage> DrawnCameraPresentation::image(const image::Image& camera,
                                                          const models::VideoCameraLayerDTO& layer,
                                                          SurfaceSize surface) const {
  const image::RectF box{layer.rect.x * surface.width, layer.rect.y * surface.height, layer.rect.width * surface.width,
                         layer.rect.height * surface.height};
  const image::PixelRect part =
      image::pixels_covering(box).intersected({0, 0, surface.width, surface.height});
  if (part.empty()) return std::nullopt;
  auto out = image::Image::create(part.width, part.height);
  if (!out) return std::nullopt;

  // The same shape, ring and scale as the camera bubble shown while recording.
  const auto shape = recording::CameraPresentationRenderer::geometry(layer, camera.width(), camera.height(),
                                                                     surface.width, surface.height);
  const double k = shape.scale;
  const bool mirrored = shape.mirrored;
  // Camera pixels to surface pixels: mirror about the picture's middle, scale
  // to cover, centre on the box, then into this image's own pixels.
  image::Affine map = image::Affine::translation(-camera.width() / 2.0, -camera.height() / 2.0);
  if (mirrored) map = image::Affine::scale(-1, 1).after(map);
  map = image::Affine::scale(k, k).after(map);
  map = image::Affine::translation(box.x + box.width / 2 - part.x, box.y + box.height / 2 - part.y).after(map);
  image::resample(camera, *out, map, out->bounds(), image::Edge::clamp);

  image::mask_rounded(*out, part.x, part.y, box, shape.corner_radius);
  if (shape.border_width > 0) draw_border(*out, part.x, part.y, box, shape.corner_radius, shape.border_width);
  return PlacedImage{std::move(*out), part.x, part.y};
}

}  // namespace velmora::native::video_edit
