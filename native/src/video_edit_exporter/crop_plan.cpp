/*
 * Sizes the cropped picture in three steps: turn the stored size by the display transform, take
 * the crop's share of each side, and round down to even pixels.
 */
#include "video_edit_exporter/crop_plan.h"

#include <algorithm>
#include <cmath>

#include "video_edit_models/edit_numbers.h"

namespace velmora::native::video_edit_exporter {

// 1081.7 goes to 1081 and then 1080. The 0 for an unusable value falls below the minimum of 2 in
// make, so it ends there as invalidCrop.
std::int64_t even_pixel_size(double x) {
  const auto whole = video_edit_models::whole_int64(std::floor(x));
  if (!whole) return 0;
  return *whole % 2 == 0 ? *whole : *whole - 1;
}

RenderSize oriented_size(const RenderSize& stored, const media::AffineTransform& t) {
  const double w = stored.width;
  const double h = stored.height;
  // Corners of the stored rectangle after the transform; its translation is left out because it
  // cannot change the size. A quarter turn with b = 1 and c = -1 makes 1920 by 1080 into 1080 by
  // 1920.
  const double xs[] = {0, t.a * w, t.c * h, t.a * w + t.c * h};
  const double ys[] = {0, t.b * w, t.d * h, t.b * w + t.d * h};
  const auto [x0, x1] = std::minmax_element(std::begin(xs), std::end(xs));
  const auto [y0, y1] = std::minmax_element(std::begin(ys), std::end(ys));
  return {*x1 - *x0, *y1 - *y0};
}

std::expected<VideoEditCropPlan, VideoEditExportError> VideoEditCropPlan::make(
    const RenderSize& source_size, const media::AffineTransform& preferred_transform,
    const video_edit_models::NormalizedVideoCropDTO& crop) {
  const auto refused = std::unexpected(VideoEditExportError::invalidCrop);
  if (!std::isfinite(source_size.width) || !std::isfinite(source_size.height)) return refused;
  if (!(source_size.width > 0) || !(source_size.height > 0)) return refused;
  const RenderSize oriented = oriented_size(source_size, preferred_transform);
  const std::int64_t width = even_pixel_size(oriented.width * crop.width);
  const std::int64_t height = even_pixel_size(oriented.height * crop.height);
  if (width < 2 || height < 2) return refused;
  return VideoEditCropPlan{{static_cast<double>(width), static_cast<double>(height)}};
}

}  // namespace velmora::native::video_edit_exporter
