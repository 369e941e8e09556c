#pragma once
// The pixel size of the cropped picture: the part of the oriented screen video
// that the crop keeps, both sides rounded down to even pixels.

#include <cstdint>
#include <expected>

#include "media/media_probe.h"
#include "protocol/video_edit_export_error.h"
#include "video_edit/video_effect_rasterizer.h"
#include "video_edit_models/edit_geometry.h"

namespace velmora::native::video_edit_exporter {

using video_edit::RenderSize;
using protocol::VideoEditExportError;

// floor(x), less one when odd; 0 for a value that is not finite or does not fit.
std::int64_t even_pixel_size(double x);

// The stored rectangle through the display transform, standardized.
RenderSize oriented_size(const RenderSize& stored, const media::AffineTransform& transform);

struct VideoEditCropPlan {
  RenderSize render_size;  // whole, even, each side at least 2

  // invalidCrop for a source side that is not finite or not positive, and for
  // a render side below 2.
  static std::expected<VideoEditCropPlan, VideoEditExportError> make(
      const RenderSize& source_size, const media::AffineTransform& preferred_transform,
      const video_edit_models::NormalizedVideoCropDTO& crop);
};

}  // namespace velmora::native::video_edit_exporter
