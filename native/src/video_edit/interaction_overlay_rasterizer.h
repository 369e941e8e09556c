#pragma once
// Draws the recorded pointer activity of one output instant over the content:
// the dwell marker, the click marker, the pointer arrow and the shortcut badge,
// placed through the crop and the zoom in force.
//
// Frames come from an ImagePool and only the boxes of the marks drawn are
// declared damaged, so a frame costs no allocation and no full clear; the
// compositor may blend just image.damage(). The rasterizer keeps nothing
// between calls and may run on several render threads at once.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "image/image.h"
#include "image/painter.h"
#include "protocol/video_edit_export_error.h"
#include "video_edit/interaction_event_index.h"
#include "video_edit/video_effect_rasterizer.h"
#include "video_edit/video_zoom_transform.h"
#include "video_edit_models/edit_effect.h"
#include "video_edit_models/edit_geometry.h"

namespace velmora::native::video_edit {

class InteractionOverlayRasterizer {
 public:
  explicit InteractionOverlayRasterizer(std::shared_ptr<image::ImagePool> pool) : pool_(std::move(pool)) {}

  // None when the effect is hidden, t lies outside it, nothing is to be drawn
  // or the frame cannot be made. A render size that is not finite or does not
  // fit fails with exportFailed.
  std::expected<std::optional<image::Image>, protocol::VideoEditExportError> image(
      const InteractionEventIndex& index, const models::InteractionVideoEffectDTO& effect, std::int64_t t,
      const models::NormalizedVideoCropDTO& crop, const models::ZoomVideoEffectDTO* zoom, RenderSize size,
      const std::optional<VideoZoomTransform>& zoom_transform) const;

 private:
  std::shared_ptr<image::ImagePool> pool_;
};

// The arrow's outline colour for a cursor colour text: dark on bright colours
// (and on texts that do not read), white on dark ones.
image::Rgba cursor_outline_color(std::string_view cursor_color);

// The click marker at `age_ms` after its click, for a marker base size b.
struct ClickMark {
  double radius = 0;
  double alpha = 0;
  bool stroked = false;
  double line_width = 0;
};
ClickMark click_mark(models::InteractionClickStyleDTO style, std::int64_t age_ms, double base);

}  // namespace velmora::native::video_edit
