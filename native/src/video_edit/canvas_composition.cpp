#include "video_edit/canvas_composition.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/affine_resample.h"
#include "image/blur.h"
#include "image/compositing.h"
#include "image/gaussian_blur.h"
#include "image/linear_gradient.h"
#include "image/rounded_mask.h"
#include "video_edit/video_effect_color.h"

namespace velmora::native::video_edit {
namespace {

using image::RectF;

constexpr double kShadowOpacity = 0.45;
// The blurred background is blurred on a copy this many times smaller than
// its sigma, which looks the same and costs a fraction.
constexpr double kBackgroundSigmaOnCopy = 3;

// The map that scales `content` to cover `box` (both top-down), centred on it.
image::Affine cover(SurfaceSize content, const RectF& box) {
  const double k = std::max(box.width / content.width, box.height / content.height);
  const image::Affine centred = image::Affine::translation(-content.width / 2.0, -content.height / 2.0);
  return image::Affine::translation(box.x + box.width / 2, box.y + box.height / 2)
      .after(image::Affine::scale(k, k).after(centred));
}

std::expected<void, image::ImageError> blurred_background(const image::Image& content, image::Image& frame,
                                                          double sigma, image::ImagePool& pool,
                                                          image::BandPool* bands) {
  const double shrink = std::max(1.0, std::floor(sigma / kBackgroundSigmaOnCopy));
  const auto small_w = std::int32_t(std::ceil(frame.width() / shrink));
  const auto small_h = std::int32_t(std::ceil(frame.height() / shrink));
  auto small = pool.acquire(small_w, small_h);
  if (!small) return std::unexpected(small.error());
  const SurfaceSize content_size{content.width(), content.height()};
  const RectF whole{0, 0, double(frame.width()), double(frame.height())};
  const image::Affine onto_small = image::Affine::scale(1 / shrink, 1 / shrink).after(cover(content_size, whole));
  image::resample(content, *small, onto_small, small->bounds(), image::Edge::clamp, bands);
  auto blurred = image::gaussian_blur(*small, small->bounds(), sigma / shrink);
  if (!blurred) return std::unexpected(blurred.error());
  image::resample(*blurred, frame, image::Affine::scale(shrink, shrink), frame.bounds(), image::Edge::clamp, bands);
  return {};
}

// Darkens the frame under the placed content's shape: its alpha, dropped,
// blurred and at 45 %.
void lay_shadow(image::Image& frame, const image::Image& placed, std::int32_t px, std::int32_t py,
                const CanvasSoftness& soft) {
  const auto drop = std::int32_t(std::lround(soft.shadow_drop));
  const auto margin = std::int32_t(std::ceil(3 * soft.shadow_sigma)) + 2;
  const std::int32_t w = placed.width() + 2 * margin, h = placed.height() + 2 * margin;
  std::vector<std::uint8_t> plane(std::size_t(w) * std::size_t(h));
  for (std::int32_t y = 0; y < placed.height(); ++y) {
    const std::uint8_t* row = placed.row(y);
    std::uint8_t* out = plane.data() + std::size_t(y + margin) * std::size_t(w) + std::size_t(margin);
    for (std::int32_t x = 0; x < placed.width(); ++x) out[x] = row[x * 4 + 3];
  }
  image::blur_plane(plane, w, h, w, soft.shadow_sigma);
  const std::int32_t left = px - margin, top = py - margin + drop;
  const image::PixelRect r = image::PixelRect{left, top, w, h}.intersected(frame.bounds());
  for (std::int32_t y = r.y; y < r.y + r.height; ++y) {
    std::uint8_t* p = frame.row(y) + std::size_t(r.x) * 4;
    const std::uint8_t* a = plane.data() + std::size_t(y - top) * std::size_t(w) + std::size_t(r.x - left);
    for (std::int32_t x = 0; x < r.width; ++x, p += 4, ++a) {
      if (*a == 0) continue;
      const double keep = 1 - kShadowOpacity * *a / 255.0;
      for (int c = 0; c < 4; ++c) {
        // Black at the shadow's alpha, laid over: colours darken, alpha grows.
        const double v = c == 3 ? p[c] * keep + 255 * kShadowOpacity * *a / 255.0 : p[c] * keep;
        p[c] = std::uint8_t(std::lround(std::clamp(v, 0.0, 255.0)));
      }
    }
  }
}

}  // namespace

CanvasLayout canvas_layout(RenderSize content, const models::VideoCanvasConfigDTO& canvas) {
  const double wc = double(canvas.width_pixels), hc = double(canvas.height_pixels);
  const double pad = std::min(wc, hc) * canvas.padding;
  const models::NormalizedVideoRectDTO f = canvas.content_frame.value_or(models::NormalizedVideoRectDTO{0, 0, 1, 1});
  const RectF frame{f.x * wc + pad, (1 - f.y - f.height) * hc + pad, std::max(f.width * wc - 2 * pad, 2.0),
                    std::max(f.height * hc - 2 * pad, 2.0)};
  const double fit = std::min(frame.width / content.width, frame.height / content.height);
  double scale = fit;
  switch (canvas.content_mode) {
    case models::VideoCanvasContentModeDTO::fit: break;
    case models::VideoCanvasContentModeDTO::fill:
      scale = std::max(frame.width / content.width, frame.height / content.height);
      break;
    case models::VideoCanvasContentModeDTO::manual: scale = fit * canvas.manual_scale; break;
  }
  const double w = content.width * scale, h = content.height * scale;
  const RectF placed{frame.x + frame.width / 2 - w / 2 + canvas.offset_x * wc,
                     frame.y + frame.height / 2 - h / 2 - canvas.offset_y * hc, w, h};
  return {placed, frame};
}

RectF rows_of(const RectF& r, double frame_height) { return {r.x, frame_height - r.y - r.height, r.width, r.height}; }

CanvasSoftness canvas_softness(SurfaceSize frame) {
  const double shorter = std::min(frame.width, frame.height);
  return {std::max(shorter * 0.025, 18.0), std::max(shorter * 0.012, 6.0), std::max(frame.height * 0.012, 4.0)};
}

void gradient_background(image::Image& frame, const models::VideoCanvasBackgroundDTO& background,
                         image::BandPool* bands) {
  const double h = frame.height();
  const auto [start, end] = gradient_endpoints(background.angle_degrees, {0, 0, double(frame.width()), h});
  image::fill_linear_gradient(frame, frame.bounds(), {start.x, h - start.y}, {end.x, h - end.y},
                              cg_color(background.color), cg_color(background.secondary_color), bands);
}

std::expected<void, image::ImageError> compose_canvas(const image::Image& content,
                                                      const models::VideoOutputVersionDTO& output,
                                                      image::Image& frame, image::ImagePool& pool,
                                                      image::BandPool* bands) {
  const auto& canvas = output.canvas;
  const SurfaceSize frame_size{frame.width(), frame.height()};
  const SurfaceSize content_size{content.width(), content.height()};
  const CanvasSoftness soft = canvas_softness(frame_size);

  switch (canvas.background.kind) {
    case models::VideoCanvasBackgroundKindDTO::solid:
      image::fill(frame, frame.bounds(), image::premultiplied(cg_color(canvas.background.color)), bands);
      break;
    case models::VideoCanvasBackgroundKindDTO::gradient: gradient_background(frame, canvas.background, bands); break;
    case models::VideoCanvasBackgroundKindDTO::blur: {
      auto drawn = blurred_background(content, frame, soft.background_sigma, pool, bands);
      if (!drawn) return drawn;
      break;
    }
  }

  const CanvasLayout layout = canvas_layout(content_size.render_size(), canvas);
  const RectF placed_box = rows_of(layout.content_rect, frame.height());
  const image::PixelRect part = image::pixels_covering(placed_box).intersected(frame.bounds());
  if (part.empty()) return {};
  auto placed = pool.acquire(part.width, part.height);
  if (!placed) return std::unexpected(placed.error());
  const image::Affine onto_part =
      image::Affine::translation(-part.x, -part.y).after(cover(content_size, placed_box));
  image::resample(content, *placed, onto_part, placed->bounds(), image::Edge::clamp, bands);

  if (canvas.corner_radius > 0) {
    const bool fill = canvas.content_mode == models::VideoCanvasContentModeDTO::fill;
    const RectF mask = rows_of(fill ? layout.frame_rect : layout.content_rect, frame.height());
    image::mask_rounded(*placed, part.x, part.y, mask, canvas.corner_radius * std::min(mask.width, mask.height));
  }
  if (canvas.shadow) lay_shadow(frame, *placed, part.x, part.y, soft);
  image::source_over(frame, *placed, part.x, part.y, bands);
  return {};
}

models::InteractionVideoEffectDTO canvas_shortcut_interaction(const models::InteractionVideoEffectDTO& effect) {
  auto copy = effect;
  copy.kind = models::VideoEditEffectKind::interaction;
  copy.cursor_visible = false;
  copy.click_visible = false;
  copy.dwell_visible = false;
  return copy;
}

}  // namespace velmora::native::video_edit
