#pragma once
// Draws one annotation effect (text, arrow, rectangle, ellipse, highlight,
// number) into a transparent layer of the surface it will cover. The effect's
// normalized geometry (origin top-left) maps straight onto the layer's rows, so
// the layer needs no flip.

#include <cstdint>
#include <expected>
#include <memory>

#include "image/image.h"
#include "protocol/video_edit_export_error.h"
#include "video_edit_models/edit_effect.h"

namespace velmora::native::video_edit {

namespace models = video_edit_models;

// Pixels of the surface a layer covers, unrounded.
struct RenderSize {
  double width = 0;
  double height = 0;
  bool operator==(const RenderSize&) const = default;
};

struct LayerSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool operator==(const LayerSize&) const = default;
};

// max(2, round(side)) each way. A size that is not finite, or whose rounded
// sides or 4-byte pixel count do not fit 64 bits, is refused with exportFailed:
// such a size can only come from a fault upstream, and the frame must fail
// rather than draw garbage.
std::expected<LayerSize, protocol::VideoEditExportError> layer_size(RenderSize size);

// Null when the effect has no layer (zoom, redaction, freeze, interaction) or the
// drawing library refuses the bitmap; the next frame may try again.
using AnnotationLayer = std::shared_ptr<const image::Image>;
std::expected<AnnotationLayer, protocol::VideoEditExportError> rasterize_effect(const models::VideoEditEffectDTO& effect,
                                                                      RenderSize size);

// The badge of a number effect: max(28, 0.08 × the shorter side) across.
double number_diameter(RenderSize size);

}  // namespace velmora::native::video_edit
