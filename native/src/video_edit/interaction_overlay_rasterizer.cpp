/*
 * Turns the overlay state of one instant into a transparent picture of marks. Each recorded point
 * goes through the crop and then the zoom to output pixels, and a point that lands out of view
 * drops its marks. What to draw is settled before an image is taken from the pool, so an instant
 * without marks takes none. The marks are painted in a fixed order, dwell, click, arrow, badge,
 * and each adds a box to the damage that is declared at the end.
 */
#include "video_edit/interaction_overlay_rasterizer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/try.h"
#include "image/painter.h"
#include "recording/shortcut_badge_renderer.h"
#include "video_edit/video_effect_color.h"
#include "video_edit/video_effect_plan.h"

namespace velmora::native::video_edit {
namespace {

using image::PointF;
using image::RectF;
using image::Rgba;
using models::InteractionClickStyleDTO;
using models::InteractionDwellStyleDTO;

// One more than kClickShownMs, so a click at its last shown age of 649 ms has almost faded out.
constexpr double kClickLifeMs = 650;
constexpr double kPlaceSlack = 0.1;  // markers just outside the view still show their edge

// The pointer arrow, in units of k, x right and y down from the hot spot.
constexpr std::array<PointF, 7> kArrow{{{0, 0}, {9, 33}, {16, 23}, {27, 40}, {33, 36}, {22, 19}, {33, 17}}};

struct Mapping {
  double scale = 1;
  double x = 0;
  double y = 0;
};

std::optional<PointF> place(const InteractionPoint& p, const models::NormalizedVideoCropDTO& crop, const Mapping& m,
                            RenderSize size) {
  const double ux = (p.x - crop.x) / crop.width, uy = (p.y - crop.y) / crop.height;
  // Negated so that NaN fails too, as from 0 / 0 with a crop of no width. A point cut away by the
  // crop is dropped here without slack; the slack below applies only to what the zoom moves out of
  // view.
  if (!(ux >= 0 && ux <= 1 && uy >= 0 && uy <= 1)) return std::nullopt;
  const double vx = ux * m.scale + m.x, vy = uy * m.scale + m.y;
  if (!(vx >= -kPlaceSlack && vx <= 1 + kPlaceSlack && vy >= -kPlaceSlack && vy <= 1 + kPlaceSlack))
    return std::nullopt;
  return PointF{vx * size.width, vy * size.height};
}

image::PixelRect box_around(PointF c, double reach) {
  const double x0 = std::floor(c.x - reach), y0 = std::floor(c.y - reach);
  const double x1 = std::ceil(c.x + reach), y1 = std::ceil(c.y + reach);
  // Clamped before the cast, because converting a double beyond the int32 range is undefined. One
  // pixel outside the largest image on either side is enough to keep a box that lies beyond it
  // recognisable.
  const auto clampi = [](double v) { return static_cast<std::int32_t>(std::clamp(v, -1.0, double(image::kMaxSide) + 1)); };
  return {clampi(x0), clampi(y0), clampi(x1) - clampi(x0), clampi(y1) - clampi(y0)};
}

RectF circle(PointF c, double r) { return {c.x - r, c.y - r, 2 * r, 2 * r}; }

}  // namespace

image::Rgba cursor_outline_color(std::string_view cursor_color) {
  std::string_view digits = after_first_character(cursor_color);
  if (digits.size() > 6) digits = digits.substr(0, 6);
  const std::uint64_t n = digits.empty() ? 0xFFFFFF : parse_hex(digits).value_or(0xFFFFFF);
  // Weighted brightness out of 255: pure red gives about 76 and a white outline, pure green about
  // 150 and a dark one.
  const double brightness = 0.299 * double((n >> 16) & 0xFF) + 0.587 * double((n >> 8) & 0xFF) + 0.114 * double(n & 0xFF);
  if (brightness >= 128) return {9.0 / 255, 12.0 / 255, 18.0 / 255, 0.9};
  return {1, 1, 1, 0.9};
}

ClickMark click_mark(InteractionClickStyleDTO style, std::int64_t age_ms, double b) {
  // p runs from 0 at the click to 1 at the end of its life. A ring grows from b to 3.2 b, a pulse
  // shrinks from 1.7 b to 1.2 b and a dot keeps its size, while all three fade. At 325 ms with b
  // 10, p is 0.5 and the ring has radius 21 and alpha 0.425.
  const double p = std::clamp(static_cast<double>(age_ms) / kClickLifeMs, 0.0, 1.0);
  switch (style) {
    case InteractionClickStyleDTO::ring: return {(1 + 2.2 * p) * b, (1 - p) * 0.85, true, std::max(0.2 * b, 2.0)};
    case InteractionClickStyleDTO::pulse: return {(1.7 - 0.5 * p) * b, (1 - p) * 0.5, false, 0};
    case InteractionClickStyleDTO::dot: return {0.55 * b, (1 - p) * 0.9, false, 0};
  }
  return {};
}

std::expected<std::optional<image::Image>, protocol::VideoEditExportError> InteractionOverlayRasterizer::image(
    const InteractionEventIndex& index, const models::InteractionVideoEffectDTO& effect, std::int64_t t,
    const models::NormalizedVideoCropDTO& crop, const models::ZoomVideoEffectDTO* zoom, RenderSize size,
    const std::optional<VideoZoomTransform>& zoom_transform) const {
  if (!effect.visible || t < effect.start_ms || t >= effect.end_ms) return std::nullopt;
  const LayerSize pixels = VELMORA_TRY(layer_size(size));
  const double w = size.width, h = size.height;

  const InteractionOverlayState state = index.state(t, effect.dwell_threshold_ms);
  Mapping mapping;
  if (zoom_transform) {
    mapping = {zoom_transform->scale, zoom_transform->x, zoom_transform->y};
  } else if (zoom != nullptr) {
    const double s = zoom_scale(*zoom, t);
    // Keeps the zoom centre in place: with s 2 and a centre at 0.25 the shift is -0.25, and 0.25
    // maps to 2 * 0.25 - 0.25 = 0.25.
    mapping = {s, (1 - s) * zoom->center.x, (1 - s) * zoom->center.y};
  }
  const auto cursor_at = state.cursor ? place(state.cursor->point, crop, mapping, size) : std::nullopt;
  const auto click_at = state.click ? place(state.click->point, crop, mapping, size) : std::nullopt;

  // A sample that carries a rendering gets no arrow here. The dwell marker needs only a placed
  // cursor, so it can show while the arrow is hidden.
  const bool draw_cursor = effect.cursor_visible && cursor_at && !state.cursor->rendering;
  const bool draw_click = effect.click_visible && click_at.has_value();
  const bool draw_dwell = effect.dwell_visible && state.dwelling && cursor_at;
  const bool draw_shortcut = effect.shortcut_visible && state.shortcut != nullptr;
  if (!draw_cursor && !draw_click && !draw_dwell && !draw_shortcut) return std::nullopt;

  // Checked before the casts below, which narrow to int32.
  if (pixels.width > image::kMaxSide || pixels.height > image::kMaxSide) return std::nullopt;
  auto frame = pool_->acquire(static_cast<std::int32_t>(pixels.width), static_cast<std::int32_t>(pixels.height));
  if (!frame) return std::nullopt;
  image::PixelRect damage;
  {
    // The painter lives in its own block, so it is flushed and gone before the frame's damage is
    // set and the frame moved out.
    auto painter = image::open_painter(*frame);
    if (!painter) return std::nullopt;
    const Rgba click_color = cg_color(effect.click_color);

    if (draw_dwell) {
      const double r = std::max(0.05 * std::min(w, h), 28.0);
      if (effect.dwell_style == InteractionDwellStyleDTO::spotlight) {
        // Dims the whole frame and then cuts the hole, so the damage is the full frame. This must
        // stay the first mark, since the cut would erase anything already painted there.
        painter->fill_rect({0, 0, w, h}, {0, 0, 0, 0.32});
        painter->clear_ellipse(circle(*cursor_at, 1.4 * r));
        damage = frame->bounds();
      } else {
        const double line = std::max(0.12 * r, 3.0);
        painter->stroke_ellipse(circle(*cursor_at, r), click_color.with_alpha(0.55), line);
        // Half the stroke lies outside the radius; two more pixels leave room for the soft edge.
        damage = damage.united(box_around(*cursor_at, r + line / 2 + 2));
      }
    }

    if (draw_click) {
      const std::int64_t age = t - state.click->timestamp_ms;
      const double b = std::max(0.012 * std::min(w, h), 8.0);
      const ClickMark mark = click_mark(effect.click_style, age, b);
      if (mark.stroked) {
        painter->stroke_ellipse(circle(*click_at, mark.radius), click_color.with_alpha(mark.alpha), mark.line_width);
      } else {
        painter->fill_ellipse(circle(*click_at, mark.radius), click_color.with_alpha(mark.alpha));
      }
      // A right click gets a white core on top of its marker, fading over the same life.
      if (state.click->button == recording::InteractionMouseButton::right) {
        const double p = std::clamp(static_cast<double>(age) / kClickLifeMs, 0.0, 1.0);
        painter->fill_ellipse(circle(*click_at, 0.2 * b), {1, 1, 1, (1 - p) * 0.8});
      }
      damage = damage.united(box_around(*click_at, mark.radius + mark.line_width / 2 + 2));
    }

    if (draw_cursor) {
      // The arrow is 40 units high, so with a height of 1080 and a cursor size of 1, k is about
      // 1.02 and the arrow about 41 pixels high.
      const double k = 0.032 * h * effect.cursor_size / 34;
      std::array<PointF, kArrow.size()> arrow;
      for (std::size_t i = 0; i < kArrow.size(); ++i)
        arrow[i] = {cursor_at->x + kArrow[i].x * k, cursor_at->y + kArrow[i].y * k};
      std::optional<image::Shadow> shadow;
      if (effect.cursor_shadow) shadow = image::Shadow{{0.0025 * h, 0.0025 * h}, 0.0035 * h, {0, 0, 0, 0.72}};
      const double line = 1.8 * k;
      painter->fill_and_stroke_polygon(arrow, cg_color(effect.cursor_color), cursor_outline_color(effect.cursor_color),
                                       line, shadow);
      // Measured from (20 k, 20 k), which has every arrow point within 20 k on each axis; the rest
      // of the 40 k leaves room for the corners of the stroke. A shadow adds its offset and twice
      // its blur.
      const double reach = 40 * k + line + (shadow ? 0.0025 * h + 2 * 0.0035 * h : 0) + 2;
      damage = damage.united(box_around({cursor_at->x + 20 * k, cursor_at->y + 20 * k}, reach));
    }

    if (draw_shortcut) {
      const auto badge = recording::ShortcutBadgeRenderer::layout(state.shortcut->keys, effect.shortcut_style, w, h);
      recording::ShortcutBadgeRenderer::draw(badge, *painter);
      damage = damage.united(box_around({badge.rect.x + badge.rect.width / 2, badge.rect.y + badge.rect.height / 2},
                                        std::max(badge.rect.width, badge.rect.height) / 2 + 2));
    }
    painter->flush();
  }
  // A compositor may blend only this region, so a mark that reaches beyond its box would appear
  // cut off.
  frame->limit_damage(damage);
  return std::optional<image::Image>{std::move(*frame)};
}

}  // namespace velmora::native::video_edit
