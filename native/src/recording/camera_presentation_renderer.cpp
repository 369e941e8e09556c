/*
 * Turns a camera layer's fractions of a canvas into pixel measures, and makes a new canvas with
 * the camera picture drawn on it, passing on the error if the canvas cannot be created.
 */
#include "recording/camera_presentation_renderer.h"

#include <algorithm>

namespace velmora::native::recording {

using video_edit_models::VideoCameraShapeDTO;

CameraPresentationGeometry CameraPresentationRenderer::geometry(const video_edit_models::VideoCameraLayerDTO& layer,
                                                                double frame_width, double frame_height,
                                                                double canvas_width, double canvas_height) {
  CameraPresentationGeometry g;
  const auto& r = layer.rect;
  g.target = {r.x * canvas_width, r.y * canvas_height, r.width * canvas_width, r.height * canvas_height};
  // For a 400 x 300 target the short side is 300: radius 30 when rounded, 150 for a circle, and a
  // ring of 3.6.
  const double short_side = std::min(g.target.width, g.target.height);
  switch (layer.shape) {
    case VideoCameraShapeDTO::rounded:
      g.corner_radius = short_side * 0.1;
      break;
    case VideoCameraShapeDTO::circle:
      g.corner_radius = short_side * 0.5;
      break;
    case VideoCameraShapeDTO::rectangle:
      g.corner_radius = 0;
      break;
  }
  g.border_width = layer.border_visible.value_or(false) ? short_side * 0.012 : 0;
  g.mirrored = layer.mirrored.value_or(false);
  // The larger ratio covers both sides: a 1280 x 720 frame in a 320 x 320 target scales by 0.444,
  // not 0.25, and overflows in width. An empty frame keeps scale 1 and avoids dividing by zero.
  if (frame_width > 0 && frame_height > 0)
    g.scale = std::max(g.target.width / frame_width, g.target.height / frame_height);
  return g;
}

std::expected<image::Image, image::ImageError> CameraPresentationRenderer::image(
    const CameraFrame& frame, const video_edit_models::VideoCameraLayerDTO& layer, std::int32_t canvas_width,
    std::int32_t canvas_height) {
  auto canvas = image::Image::create(canvas_width, canvas_height);
  if (!canvas) return canvas;
  draw(frame, layer, *canvas);
  return canvas;
}

}  // namespace velmora::native::recording
