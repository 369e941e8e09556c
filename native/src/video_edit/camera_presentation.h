#pragma once
// The camera bubble of an edited frame: the camera picture filling the layer's
// rectangle on a surface, clipped to the layer's shape. The compositor only
// needs this one drawing; the recorder's own camera overlay may take its place
// behind the same interface.

#include <cstdint>
#include <memory>
#include <optional>

#include "image/image.h"
#include "video_edit/surface_size.h"
#include "video_edit_models/camera_layer.h"

namespace velmora::native::video_edit {

// An image placed with its top-left pixel at (x, y) of a surface; transparent
// beyond it.
struct PlacedImage {
  image::Image image;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

class CameraPresentation {
 public:
  virtual ~CameraPresentation() = default;
  // `camera` is already oriented. None when nothing of the layer lands on the
  // surface or its pixels cannot be had.
  virtual std::optional<PlacedImage> image(const image::Image& camera, const models::VideoCameraLayerDTO& layer,
                                           SurfaceSize surface) const = 0;
};

// Scales the picture to cover the layer's rectangle (fractions of the surface,
// origin top-left), centred, in the shape, mirroring and ring of the recording's
// own camera bubble (recording::CameraPresentationRenderer::geometry).
class DrawnCameraPresentation final : public CameraPresentation {
 public:
  std::optional<PlacedImage> image(const image::Image& camera, const models::VideoCameraLayerDTO& layer,
                                   SurfaceSize surface) const override;
};

}  // namespace velmora::native::video_edit
