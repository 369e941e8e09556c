#pragma once
// The camera picture as the recording and the edited video show it: the frame
// fills the layer's rectangle of a canvas (aspect fill, centred, the overflow
// cut), optionally mirrored, cut to the layer's shape, optionally inside a
// white ring. Everything outside the shape is transparent. The camera bubble
// draws itself with it and the export draws every frame's camera layer with
// it, so both look the same.
//
// Pure and thread-safe. The geometry is computed here; the pixels are drawn
// by linux/cairo_camera_presentation.

#include <expected>

#include "image/image.h"
#include "image/painter.h"
#include "recording/capture_devices.h"
#include "video_edit_models/camera_layer.h"

namespace velmora::native::recording {

struct CameraPresentationGeometry {
  image::RectF target;  // canvas pixels, origin top-left
  double corner_radius = 0;
  double border_width = 0;  // 0: no ring
  bool mirrored = false;
  double scale = 1;  // frame pixels to canvas pixels, the same on both axes
  bool operator==(const CameraPresentationGeometry&) const = default;
};

class CameraPresentationRenderer {
 public:
  // Corner radius by shape: a tenth of the short side for "rounded", half of it
  // for "circle", none for "rectangle"; the ring is 1.2 % of the short side.
  static CameraPresentationGeometry geometry(const video_edit_models::VideoCameraLayerDTO& layer, double frame_width,
                                             double frame_height, double canvas_width, double canvas_height);

  // Draws over whatever `canvas` holds; a frame without pixels draws nothing.
  static void draw(const CameraFrame& frame, const video_edit_models::VideoCameraLayerDTO& layer,
                   image::Image& canvas);

  // A transparent canvas of that size with the picture drawn on it.
  static std::expected<image::Image, image::ImageError> image(const CameraFrame& frame,
                                                              const video_edit_models::VideoCameraLayerDTO& layer,
                                                              std::int32_t canvas_width, std::int32_t canvas_height);
};

}  // namespace velmora::native::recording
