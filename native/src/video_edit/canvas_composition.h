#pragma once
// The output canvas: the content picture placed on a frame of its own size
// with a solid, gradient or blurred background, padding, rounded corners and a
// drop shadow. The shadow uses our own separable blur (image/blur).

#include <expected>

#include "image/band_pool.h"
#include "image/image.h"
#include "image/painter.h"
#include "video_edit/surface_size.h"
#include "video_edit/video_effect_rasterizer.h"
#include "video_edit_models/edit_effect.h"
#include "video_edit_models/output_version.h"

namespace velmora::native::video_edit {

// Both rectangles in canvas pixels measured from the bottom-left corner, y
// upward, the way the layout's offsets and padding are defined; rows_of()
// turns one into the top-down rows of a frame.
struct CanvasLayout {
  image::RectF content_rect;  // where the scaled content lies
  image::RectF frame_rect;    // the content frame after padding, at least 2 × 2
  bool operator==(const CanvasLayout&) const = default;
};

CanvasLayout canvas_layout(RenderSize content, const models::VideoCanvasConfigDTO& canvas);

// A bottom-up rectangle as top-down pixels of a frame `frame_height` high.
image::RectF rows_of(const image::RectF& bottom_up, double frame_height);

// Draws the canvas of `output` into `frame` (the whole frame is drawn): the
// background, the shadow and the content laid on them.
std::expected<void, image::ImageError> compose_canvas(const image::Image& content,
                                                      const models::VideoOutputVersionDTO& output,
                                                      image::Image& frame, image::ImagePool& pool,
                                                      image::BandPool* bands);

// The gradient of the background across the whole frame.
void gradient_background(image::Image& frame, const models::VideoCanvasBackgroundDTO& background,
                         image::BandPool* bands);

// The interaction effect as the canvas draws it: the shortcut badges alone.
models::InteractionVideoEffectDTO canvas_shortcut_interaction(const models::InteractionVideoEffectDTO& effect);

// The blurred background's sigma and the shadow's sigma and drop for a frame.
struct CanvasSoftness {
  double background_sigma = 0;
  double shadow_sigma = 0;
  double shadow_drop = 0;
  bool operator==(const CanvasSoftness&) const = default;
};
CanvasSoftness canvas_softness(SurfaceSize frame);

}  // namespace velmora::native::video_edit
