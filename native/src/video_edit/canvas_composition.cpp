#include "video_edit/canvas_composition.h"

#include <algorithm>
#include <cmath>
#include <optional>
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

using image::OpaqueRun;

// The parts of the frame that the placed content leaves uncovered: the
// content's opaque middle of a row hides the background, so it is not drawn.
// Rows with the same run share their rectangles, so the background is drawn
// in a few tall pieces rather than row by row.
std::vector<image::PixelRect> uncovered(const image::Image& frame, const image::Image* placed,
                                        const std::vector<OpaqueRun>& opaque, std::int32_t px, std::int32_t py) {
  if (placed == nullptr) return {frame.bounds()};
  std::vector<image::PixelRect> runs;
  runs.push_back(image::PixelRect{0, 0, frame.width(), py}.intersected(frame.bounds()));
  runs.push_back(image::PixelRect{0, py + placed->height(), frame.width(), frame.height()}.intersected(frame.bounds()));
  for (std::int32_t y = 0; y < placed->height();) {
    const OpaqueRun run = opaque[std::size_t(y)];
    std::int32_t next = y + 1;
    while (next < placed->height() && opaque[std::size_t(next)] == run) ++next;
    runs.push_back({0, py + y, px + run.first, next - y});
    runs.push_back({px + run.end, py + y, frame.width() - (px + run.end), next - y});
    y = next;
  }
  return runs;
}

std::expected<void, image::ImageError> blurred_background(const image::Image& content, image::Image& frame,
                                                          double sigma, const std::vector<image::PixelRect>& runs,
                                                          image::ImagePool& pool, image::BandPool* bands) {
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
  for (const auto& run : runs) {
    const image::PixelRect clip = run.intersected(frame.bounds());
    if (!clip.empty())
      image::resample(*blurred, frame, image::Affine::scale(shrink, shrink), clip, image::Edge::clamp, bands);
  }
  return {};
}

// x·a / 255, rounded, for 8-bit x and a.
inline std::uint32_t scale255(std::uint32_t x, std::uint32_t a) {
  const std::uint32_t t = x * a + 128;
  return (t + (t >> 8)) >> 8;
}

// Darkens the frame under the placed content's shape: its alpha, dropped,
// blurred and at 45 %. The blur runs on a copy a few times smaller than its
// sigma (a soft shadow loses nothing by it), and pixels that the opaque
// content will cover are left alone.
void lay_shadow(image::Image& frame, const image::Image& placed, const std::vector<OpaqueRun>& opaque,
                std::int32_t px, std::int32_t py, const CanvasSoftness& soft) {
  const auto drop = std::int32_t(std::lround(soft.shadow_drop));
  const std::int32_t shrink = std::max<std::int32_t>(1, std::int32_t(soft.shadow_sigma / 3));
  const double sigma = soft.shadow_sigma / shrink;
  const auto margin = std::int32_t(std::ceil(3 * sigma)) + 2;  // in small pixels
  const std::int32_t sw = (placed.width() + shrink - 1) / shrink + 2 * margin;
  const std::int32_t sh = (placed.height() + shrink - 1) / shrink + 2 * margin;
  std::vector<std::uint32_t> sums(std::size_t(sw) * std::size_t(sh));
  for (std::int32_t y = 0; y < placed.height(); ++y) {
    const std::uint8_t* row = placed.row(y);
    const OpaqueRun run = opaque[std::size_t(y)];
    std::uint32_t* out = sums.data() + std::size_t(y / shrink + margin) * std::size_t(sw) + std::size_t(margin);
    // Cell by cell rather than a division for each pixel; a cell inside the
    // row's opaque run needs no look at its pixels.
    for (std::int32_t x0 = 0, cell_x = 0; x0 < placed.width(); x0 += shrink, ++cell_x) {
      const std::int32_t x1 = std::min(x0 + shrink, placed.width());
      std::uint32_t sum = 0;
      if (x0 >= run.first && x1 <= run.end) {
        sum = 255 * std::uint32_t(x1 - x0);
      } else {
        for (std::int32_t x = x0; x < x1; ++x) sum += row[x * 4 + 3];
      }
      out[cell_x] += sum;
    }
  }
  std::vector<std::uint8_t> plane(sums.size());
  const std::uint32_t cell = std::uint32_t(shrink * shrink);
  for (std::size_t i = 0; i < sums.size(); ++i) plane[i] = std::uint8_t((sums[i] + cell / 2) / cell);
  image::blur_plane(plane, sw, sh, sw, sigma);

  // Frame pixel (x, y) reads the small plane at ((x − left + ½) / shrink − ½,
  // ...), bilinearly with 8-bit weights; beyond the plane reads 0.
  const std::int32_t left = px - margin * shrink, top = py - margin * shrink + drop;
  const image::PixelRect r = image::PixelRect{left, top, sw * shrink, sh * shrink}.intersected(frame.bounds());
  if (r.empty()) return;
  struct Tap {
    std::int32_t first;  // the first of the two plane samples; -1 and n read 0
    std::uint32_t weight;
  };
  const auto tap = [&](std::int32_t i) {
    const double f = (i + 0.5) / shrink - 0.5;
    const double f0 = std::floor(f);
    return Tap{std::int32_t(f0), std::uint32_t(std::lround((f - f0) * 256))};
  };
  std::vector<Tap> cols(std::size_t(r.width));
  for (std::int32_t x = 0; x < r.width; ++x) cols[std::size_t(x)] = tap(r.x + x - left);
  const auto strength = std::uint32_t(std::lround(kShadowOpacity * 256));
  // The two plane rows of a frame row blended down first, kept with a zero
  // sample at each end (for taps -1 and sw): the same sums as the four-sample
  // blend, since the weights multiply out exactly.
  std::vector<std::uint32_t> down(std::size_t(sw) + 2, 0);
  const auto plane_row = [&](std::int32_t y) {
    return y < 0 || y >= sh ? nullptr : plane.data() + std::size_t(y) * std::size_t(sw);
  };
  for (std::int32_t y = r.y; y < r.y + r.height; ++y) {
    const Tap ty = tap(y - top);
    const std::uint8_t* upper = plane_row(ty.first);
    const std::uint8_t* lower = plane_row(ty.first + 1);
    if (upper == nullptr && lower == nullptr) continue;
    for (std::int32_t k = 0; k < sw; ++k)
      down[std::size_t(k) + 1] = (upper ? upper[k] : 0u) * (256 - ty.weight) + (lower ? lower[k] : 0u) * ty.weight;

    const bool covered_row = y >= py && y < py + placed.height();
    const std::uint8_t* content_row = covered_row ? placed.row(y - py) : nullptr;
    // Darkens [from, to) of the row, but where the content covers it opaquely.
    const auto shade = [&](std::int32_t from, std::int32_t to) {
      std::uint8_t* p = frame.row(y) + std::size_t(from) * 4;
      for (std::int32_t x = from; x < to; ++x, p += 4) {
        if (content_row != nullptr && x >= px && x < px + placed.width() && content_row[(x - px) * 4 + 3] == 255)
          continue;
        const Tap tx = cols[std::size_t(x - r.x)];
        const std::uint32_t a16 = down[std::size_t(tx.first + 1)] * (256 - tx.weight) +
                                  down[std::size_t(tx.first + 2)] * tx.weight;  // alpha × 65,536
        if (a16 <= 32768) continue;
        // Black at the shadow's alpha, laid over: colours darken, alpha grows.
        const std::uint32_t s = (((a16 + 32768) >> 16) * strength + 128) >> 8;
        const std::uint32_t keep = 255 - s;
        p[0] = std::uint8_t(scale255(p[0], keep));
        p[1] = std::uint8_t(scale255(p[1], keep));
        p[2] = std::uint8_t(scale255(p[2], keep));
        p[3] = std::uint8_t(std::min<std::uint32_t>(255, s + scale255(p[3], keep)));
      }
    };
    // The row's opaque run needs no look at all.
    const OpaqueRun skip = covered_row ? opaque[std::size_t(y - py)] : OpaqueRun{};
    if (skip.end > skip.first) {
      shade(r.x, std::clamp(px + skip.first, r.x, r.x + r.width));
      shade(std::clamp(px + skip.end, r.x, r.x + r.width), r.x + r.width);
    } else {
      shade(r.x, r.x + r.width);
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

  const CanvasLayout layout = canvas_layout(content_size.render_size(), canvas);
  const RectF placed_box = rows_of(layout.content_rect, frame.height());
  const image::PixelRect part = image::pixels_covering(placed_box).intersected(frame.bounds());
  std::optional<image::Image> placed;
  if (!part.empty()) {
    auto made = pool.acquire_for_overwrite(part.width, part.height);
    if (!made) return std::unexpected(made.error());
    placed = std::move(*made);
    const image::Affine onto_part =
        image::Affine::translation(-part.x, -part.y).after(cover(content_size, placed_box));
    image::resample(content, *placed, onto_part, placed->bounds(), image::Edge::clamp, bands);
    if (canvas.corner_radius > 0) {
      const bool fill = canvas.content_mode == models::VideoCanvasContentModeDTO::fill;
      const RectF mask = rows_of(fill ? layout.frame_rect : layout.content_rect, frame.height());
      image::mask_rounded(*placed, part.x, part.y, mask, canvas.corner_radius * std::min(mask.width, mask.height));
    }
  }

  std::vector<OpaqueRun> opaque;
  if (placed) opaque = image::opaque_runs(*placed);
  switch (canvas.background.kind) {
    case models::VideoCanvasBackgroundKindDTO::solid:
      image::fill(frame, frame.bounds(), image::premultiplied(cg_color(canvas.background.color)), bands);
      break;
    case models::VideoCanvasBackgroundKindDTO::gradient: gradient_background(frame, canvas.background, bands); break;
    case models::VideoCanvasBackgroundKindDTO::blur: {
      const auto runs = uncovered(frame, placed ? &*placed : nullptr, opaque, part.x, part.y);
      auto drawn = blurred_background(content, frame, soft.background_sigma, runs, pool, bands);
      if (!drawn) return drawn;
      break;
    }
  }
  if (!placed) return {};
  if (canvas.shadow) lay_shadow(frame, *placed, opaque, part.x, part.y, soft);
  image::source_over(frame, *placed, part.x, part.y, opaque, bands);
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
