/*
 * Paints one annotation effect onto a layer image of its own, as large as the surface it will be
 * laid on. rasterize_effect picks out the kinds that have a layer, gets the pixel size from
 * layer_size and calls the draw overload for the payload. Positions and sizes in the effects are
 * fractions of the surface, so the same effect can be drawn at any size. A size that cannot be
 * represented is an error; other obstacles give a null layer, which callers treat as nothing to
 * lay.
 */
#include "video_edit/video_effect_rasterizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <type_traits>

#include "core/try.h"
#include "image/compositing.h"
#include "image/painter.h"
#include "video_edit/video_effect_color.h"
#include "video_edit_models/edit_numbers.h"

namespace velmora::native::video_edit {
namespace {

using image::PointF;
using image::RectF;

// The insets and the smallest font are in pixels and do not grow with the surface.
constexpr double kTextInsetX = 6;
constexpr double kTextInsetY = 4;
constexpr double kMinFontPx = 8;
constexpr double kLineHeightFactor = 1.15;

RectF box_of(const models::NormalizedVideoRectDTO& r, RenderSize size) {
  return {r.x * size.width, r.y * size.height, r.width * size.width, r.height * size.height};
}

PointF point_of(const models::NormalizedVideoPointDTO& p, RenderSize size) {
  return {p.x * size.width, p.y * size.height};
}

double line_width_of(double stroke_width, RenderSize size) {
  // The shorter side is the measure, so a stroke is equally thick in landscape and portrait: 0.005
  // at 1920 by 1080 gives 5.4 pixels. Very thin strokes are held at one pixel.
  return std::max(1.0, stroke_width * std::min(size.width, size.height));
}

void draw(image::Painter& p, const models::TextVideoEffectDTO& e, RenderSize size) {
  const RectF box = box_of(e.rect, size);
  p.fill_rect(box, cg_color(e.background_color));
  // The background is already painted, so a box at most 12 wide or 8 high shows its colour without
  // text. Going on would give an inner box with no area.
  if (box.width <= 2 * kTextInsetX || box.height <= 2 * kTextInsetY) return;
  const RectF inner{box.x + kTextInsetX, box.y + kTextInsetY, box.width - 2 * kTextInsetX,
                    box.height - 2 * kTextInsetY};
  const double font_px = std::max(kMinFontPx, e.font_scale * size.height);
  p.draw_text_block(inner, e.text, {font_px, cg_color(e.color)}, kLineHeightFactor * font_px);
}

void draw(image::Painter& p, const models::ShapeVideoEffectDTO& e, RenderSize size) {
  const RectF box = box_of(e.rect, size);
  const double width = line_width_of(e.stroke_width, size);
  // Any kind other than ellipse is drawn as a rectangle. Fill comes before stroke, since the inner
  // half of the outline would otherwise be covered.
  if (e.kind == models::VideoEditEffectKind::ellipse) {
    p.fill_ellipse(box, cg_color(e.fill_color));
    p.stroke_ellipse(box, cg_color(e.color), width);
  } else {
    p.fill_rect(box, cg_color(e.fill_color));
    p.stroke_rect(box, cg_color(e.color), width);
  }
}

void draw(image::Painter& p, const models::HighlightVideoEffectDTO& e, RenderSize size) {
  p.fill_rect(box_of(e.rect, size), cg_color(e.color).with_alpha(e.opacity));
}

void draw(image::Painter& p, const models::ArrowVideoEffectDTO& e, RenderSize size) {
  const PointF s = point_of(e.start, size), tip = point_of(e.end, size);
  const double width = line_width_of(e.stroke_width, size);
  const auto color = cg_color(e.color);
  p.stroke_line(s, tip, color, width, true);
  // The head's shape is symmetric about the shaft, so working in the layer's
  // downward y gives the mirror image of the upward drawing, as it should.
  const double theta = std::atan2(tip.y - s.y, tip.x - s.x);
  // The two back corners lie five line widths from the tip, 30° to either side of the shaft. For
  // width 4 and an arrow pointing right to (100, 50), they are at about (82.7, 60) and (82.7, 40).
  // If start and end coincide, atan2 gives 0 and the head points right.
  const double head = 5 * width;
  const double side = std::numbers::pi / 6;
  const std::array<PointF, 3> triangle{
      tip,
      PointF{tip.x - head * std::cos(theta - side), tip.y - head * std::sin(theta - side)},
      PointF{tip.x - head * std::cos(theta + side), tip.y - head * std::sin(theta + side)},
  };
  p.fill_polygon(triangle, color);
}

void draw(image::Painter& p, const models::NumberVideoEffectDTO& e, RenderSize size) {
  const PointF c = point_of(e.center, size);
  const double d = number_diameter(size);
  p.fill_ellipse({c.x - d / 2, c.y - d / 2, d, d}, cg_color(e.color));
  p.draw_line_centred(c, std::to_string(e.value), {0.52 * d, {1, 1, 1, 1}});
}

// Lists the payload types that have a draw overload. rasterize_effect tests it at compile time, so
// a new drawable type needs both an overload and an entry here; without the entry its layer is
// silently null.
template <class R>
constexpr bool kHasLayer = std::is_same_v<R, models::TextVideoEffectDTO> ||
                           std::is_same_v<R, models::ShapeVideoEffectDTO> ||
                           std::is_same_v<R, models::HighlightVideoEffectDTO> ||
                           std::is_same_v<R, models::ArrowVideoEffectDTO> ||
                           std::is_same_v<R, models::NumberVideoEffectDTO>;

}  // namespace

// The floor of 28 applies while the shorter side is below 350; at 1080 the diameter is 86.4.
double number_diameter(RenderSize size) { return std::max(28.0, 0.08 * std::min(size.width, size.height)); }

std::expected<LayerSize, protocol::VideoEditExportError> layer_size(RenderSize size) {
  const auto w = models::rounded_int64(size.width);
  const auto h = models::rounded_int64(size.height);
  const double bytes = size.width * size.height * 4;
  // Besides both sides, the byte count at four bytes a pixel must fit 64 bits. A side that rounds
  // to 0 or 1 is not refused but raised to 2 below.
  if (!w || !h || !models::whole_int64(std::trunc(bytes)))
    return std::unexpected(protocol::VideoEditExportError::exportFailed);
  return LayerSize{std::max<std::int64_t>(2, *w), std::max<std::int64_t>(2, *h)};
}

std::expected<AnnotationLayer, protocol::VideoEditExportError> rasterize_effect(const models::VideoEditEffectDTO& effect,
                                                                      RenderSize size) {
  const bool has_layer = std::visit([](const auto& r) { return kHasLayer<std::decay_t<decltype(r)>>; },
                                    effect.payload());
  if (!has_layer) return AnnotationLayer{};
  const LayerSize pixels = VELMORA_TRY(layer_size(size));
  // Checked before the casts below, which would otherwise cut a 64-bit side down to 32 bits.
  if (pixels.width > image::kMaxSide || pixels.height > image::kMaxSide) return AnnotationLayer{};
  auto layer = image::Image::create(static_cast<std::int32_t>(pixels.width), static_cast<std::int32_t>(pixels.height));
  if (!layer) return AnnotationLayer{};
  {
    // The inner block ends the painter's life before the layer's pixels are scanned and the image
    // is moved away.
    auto painter = image::open_painter(*layer);
    if (!painter) return AnnotationLayer{};
    std::visit(
        [&](const auto& r) {
          if constexpr (kHasLayer<std::decay_t<decltype(r)>>) draw(*painter, r, size);
        },
        effect.payload());
  }
  // Frames lay the layer on every frame: only its painted part needs reading.
  layer->limit_damage(image::painted_bounds(*layer));
  return std::make_shared<const image::Image>(std::move(*layer));
}

}  // namespace velmora::native::video_edit
