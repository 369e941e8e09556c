#pragma once
// The whole-pixel size of a surface the compositor draws: the content picture
// or the output frame.

#include <cstdint>
#include <optional>

#include "video_edit/video_effect_rasterizer.h"

namespace velmora::native::video_edit {

struct SurfaceSize {
  std::int32_t width = 0;
  std::int32_t height = 0;

  RenderSize render_size() const { return {double(width), double(height)}; }
  bool operator==(const SurfaceSize&) const = default;
};

// Each side rounded to the nearest pixel; none unless both sides are finite and
// round to 1..image::kMaxSide, so a size from a broken instruction fails the
// frame instead of reaching an allocation.
std::optional<SurfaceSize> surface_size(RenderSize size);

}  // namespace velmora::native::video_edit
