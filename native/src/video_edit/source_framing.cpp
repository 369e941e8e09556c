/*
 * Holds the geometry and the pixel steps that take a stored frame to the zoomed content: orient
 * and crop, redact, then zoom. frame_zoom picks the zoom in force, and zoom_map turns that choice
 * into a pixel map which both the drawing and content_read use, so the part prepared matches the
 * part shown. Sizes are whole pixels, while crops, centres and redaction rectangles are fractions
 * scaled here. Failures to get an image are passed back to the caller.
 */
#include "video_edit/source_framing.h"

#include <algorithm>
#include <cmath>

#include "image/compositing.h"
#include "image/gaussian_blur.h"
#include "image/pixellate.h"
#include "video_edit/video_effect_color.h"
#include "video_edit/video_effect_plan.h"

namespace velmora::native::video_edit {
namespace {

// When zooms overlap, the one latest in the list wins.
const models::ZoomVideoEffectDTO* last_zoom(std::span<const models::VideoEditEffectDTO* const> effects) {
  const models::ZoomVideoEffectDTO* found = nullptr;
  for (const auto* e : effects)
    if (const auto* z = e->as<models::ZoomVideoEffectDTO>()) found = z;
  return found;
}

bool follows(const models::ZoomVideoEffectDTO* z) { return z != nullptr && z->follow_cursor == true; }

}  // namespace

// Maps the four corners of the stored frame, takes their bounding box and shifts it to the origin.
// A quarter turn with b 1 and c -1 sends 1920 x 1080 to x from -1080 to 0, so the result is 1080 x
// 1920 with 1080 added to x. The transform's own shift therefore cancels out.
image::Affine oriented_from_stored(const media::AffineTransform& t, std::int32_t width, std::int32_t height,
                                   double* oriented_width, double* oriented_height) {
  const image::Affine m{t.a, t.b, t.c, t.d, t.tx, t.ty};
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {double(width), 0.0}, {0.0, double(height)}, {double(width), double(height)}}) {
    const double px = m.a * x + m.c * y + m.tx, py = m.b * x + m.d * y + m.ty;
    min_x = std::min(min_x, px), max_x = std::max(max_x, px);
    min_y = std::min(min_y, py), max_y = std::max(max_y, py);
  }
  if (oriented_width) *oriented_width = max_x - min_x;
  if (oriented_height) *oriented_height = max_y - min_y;
  return image::Affine::translation(-min_x, -min_y).after(m);
}

void orient_and_crop_into(const image::Image& frame, const media::AffineTransform& transform,
                          const models::NormalizedVideoCropDTO& crop, image::Image& content, image::BandPool* bands,
                          std::optional<image::PixelRect> part) {
  double ew = 0, eh = 0;
  const image::Affine oriented = oriented_from_stored(transform, frame.width(), frame.height(), &ew, &eh);
  // The crop keeps its bottom-left corner when the content is smaller, so the
  // shortfall comes off the top rows.
  const double left = crop.x * ew;
  // With crop.y 0.1, crop.height 0.5, eh 1080 and a content 538 high, the crop spans 108 to 648;
  // top becomes 108 + 2 = 110, which still ends at 648.
  const double top = crop.y * eh + (crop.height * eh - content.height());
  const image::Affine map = image::Affine::translation(-left, -top).after(oriented);
  image::resample(frame, content, map, part.value_or(content.bounds()), image::Edge::transparent, bands);
}

std::expected<image::Image, image::ImageError> orient_and_crop(const image::Image& frame,
                                                               const media::AffineTransform& transform,
                                                               const models::NormalizedVideoCropDTO& crop,
                                                               SurfaceSize size, image::ImagePool& pool,
                                                               image::BandPool* bands,
                                                               std::optional<image::PixelRect> part) {
  // Taken for overwriting, so when a part is given, the pixels outside it hold nothing to rely on.
  auto content = pool.acquire_for_overwrite(size.width, size.height);
  if (!content) return content;
  orient_and_crop_into(frame, transform, crop, *content, bands, part);
  return content;
}

// Looks at two instants: a zoom that follows the cursor is chosen at the camera time, which a
// freeze holds still, any other at t itself. A following zoom at the camera time takes precedence
// over whatever is active at t.
FrameZoom frame_zoom(std::span<const models::VideoEditEffectDTO> effects,
                     std::span<const models::VideoEditEffectDTO* const> active, const CursorFollowPlan& plan,
                     std::int64_t t) {
  const models::ZoomVideoEffectDTO* zt = last_zoom(active);
  const std::int64_t c = plan.camera_time(t);
  // Outside a freeze both instants agree and the active list is reused; otherwise the effects are
  // searched again at c.
  const auto at_camera = c == t ? std::vector(active.begin(), active.end()) : active_effects(effects, c);
  const models::ZoomVideoEffectDTO* zc = last_zoom(at_camera);

  FrameZoom chosen;
  std::int64_t when = t;
  // A following zoom active only at t, not at the camera time, is left out. With t 2600 in a
  // freeze whose camera time is 2000, one that starts at 2500 does not show until the freeze is
  // over.
  if (follows(zc)) {
    chosen = {zc, true, {}};
    when = c;
  } else if (zt == nullptr) {
  } else if (!follows(zt)) {
    chosen = {zt, false, {}};
  } else if (c == t) {
    chosen = {zt, true, {}};
  }
  // Only a following zoom uses this transform later; zoom_map works out the others from their
  // scale at t.
  chosen.transform = plan.transform(chosen.zoom, when);
  return chosen;
}

image::Affine zoom_map(const FrameZoom& zoom, std::int64_t t, SurfaceSize size) {
  if (zoom.zoom == nullptr) return {};
  double s, x, y;
  if (zoom.follow) {
    s = zoom.transform.scale, x = zoom.transform.x, y = zoom.transform.y;
  } else {
    s = zoom_scale(*zoom.zoom, t);
    // Leaves the centre where it is: s 2 and a centre at 0.25 give x -0.25, or -480 pixels at
    // width 1920, and content pixel 480 maps to 960 - 480 = 480.
    x = zoom.zoom->center.x * (1 - s), y = zoom.zoom->center.y * (1 - s);
  }
  return {s, 0, 0, s, x * size.width, y * size.height};
}

// Not clipped to the picture, so callers intersect the result with the bounds they draw in.
image::PixelRect redaction_part(const models::RedactionVideoEffectDTO& r, SurfaceSize size) {
  return image::pixels_covering(
      {r.rect.x * size.width, r.rect.y * size.height, r.rect.width * size.width, r.rect.height * size.height});
}

namespace {

// How far around its rectangle a redaction reads: a mosaic the whole of every
// cell it touches, a blur the reach of its kernel.
std::int32_t redaction_reach(const models::RedactionVideoEffectDTO& r) {
  // A strength that is not finite counts as 0 and the rest are bounded, which keeps the
  // conversions to int32 defined. A strength of 12.5 reaches 13 + 2 = 15 pixels for a mosaic and
  // 38 + 4 = 42 for a blur.
  const double strength = std::isfinite(r.strength) ? std::clamp(r.strength, 0.0, double(image::kMaxSide)) : 0.0;
  switch (r.mode) {
    case models::VideoRedactionMode::mosaic: return std::int32_t(std::ceil(strength)) + 2;
    case models::VideoRedactionMode::blur: return std::int32_t(std::ceil(3 * strength)) + 4;
    case models::VideoRedactionMode::solid: return 0;
  }
  return std::int32_t(image::kMaxSide);
}

image::PixelRect grown(const image::PixelRect& r, std::int32_t by) {
  return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

}  // namespace

image::PixelRect content_read(const FrameZoom& zoom, std::int64_t t, SurfaceSize size,
                              std::span<const models::VideoEditEffectDTO* const> active) {
  const image::PixelRect whole{0, 0, size.width, size.height};
  if (zoom.zoom == nullptr) return whole;
  // A map that cannot be inverted gives no bounds, so the whole content is read.
  const auto back = zoom_map(zoom, t, size).inverse();
  if (!back) return whole;
  // The content under the output's corners; bilinear samples reach a pixel
  // beyond, and two more keep rounding on the safe side.
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const double x : {0.0, double(size.width)})
    for (const double y : {0.0, double(size.height)}) {
      // Zoom 2 about the middle of 1920 x 1080 takes the output corners back to x 480 to 1440 and
      // y 270 to 810; with the margin the read is 477 to 1443 by 267 to 813.
      const double sx = back->a * x + back->c * y + back->tx, sy = back->b * x + back->d * y + back->ty;
      x0 = std::min(x0, sx), x1 = std::max(x1, sx), y0 = std::min(y0, sy), y1 = std::max(y1, sy);
    }
  if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1))) return whole;
  // Bounds the value before the cast to int32; a corner far outside still ends up outside and is
  // cut off by the intersection.
  const auto edge = [](double v) { return std::clamp(v, -1.0, double(image::kMaxSide) + 1); };
  const auto left = std::int32_t(std::floor(edge(x0))) - 3, top = std::int32_t(std::floor(edge(y0))) - 3;
  const auto right = std::int32_t(std::ceil(edge(x1))) + 3, bottom = std::int32_t(std::ceil(edge(y1))) + 3;
  image::PixelRect read = image::PixelRect{left, top, right - left, bottom - top}.intersected(whole);
  // Every active redaction counts, even one out of view, because it is drawn on the content before
  // the zoom and reads the pixels around it.
  for (const auto* e : active)
    if (const auto* r = e->as<models::RedactionVideoEffectDTO>())
      read = read.united(grown(redaction_part(*r, size), redaction_reach(*r)).intersected(whole));
  return read;
}

void zoom_into(const image::Image& content, const FrameZoom& zoom, std::int64_t t, image::Image& out,
               image::BandPool* bands) {
  const SurfaceSize size{content.width(), content.height()};
  image::resample(content, out, zoom_map(zoom, t, size), out.bounds(), image::Edge::transparent, bands);
}

std::expected<image::Image, image::ImageError> apply_zoom(image::Image content, const FrameZoom& zoom, std::int64_t t,
                                                          image::ImagePool& pool, image::BandPool* bands) {
  // Without a zoom the same image is handed back and the pool is not touched. Otherwise a second
  // image is needed, since the zoom reads content pixels from other places than it writes.
  if (zoom.zoom == nullptr) return content;
  auto zoomed = pool.acquire_for_overwrite(content.width(), content.height());
  if (!zoomed) return zoomed;
  zoom_into(content, zoom, t, *zoomed, bands);
  return zoomed;
}

std::expected<void, image::ImageError> apply_redaction(image::Image& img, const models::RedactionVideoEffectDTO& r,
                                                       SurfaceSize size) {
  const image::RectF box{r.rect.x * size.width, r.rect.y * size.height, r.rect.width * size.width,
                         r.rect.height * size.height};
  // A rectangle wholly outside the image leaves nothing to draw, which counts as success.
  const image::PixelRect part = redaction_part(r, size).intersected(img.bounds());
  if (part.empty()) return {};
  switch (r.mode) {
    case models::VideoRedactionMode::mosaic:
      // The centre comes from the unclipped box, so the cells stay put when the rectangle runs
      // over an edge.
      image::pixellate(img, part, r.strength, {box.x + box.width / 2, box.y + box.height / 2});
      break;
    case models::VideoRedactionMode::blur: {
      // The blur arrives as a separate image whose origin is the corner of part. It is laid over
      // only once it has succeeded, so the failure return comes before that change to img.
      auto blurred = image::gaussian_blur(img, part, r.strength);
      if (!blurred) return std::unexpected(blurred.error());
      image::source_over(img, *blurred, part.x, part.y);
      break;
    }
    case models::VideoRedactionMode::solid:
      image::fill_over(img, part, image::premultiplied(cg_color(r.color)));
      break;
  }
  return {};
}

// Works on a copy, so the caller's effect keeps its settings. A shortcut badge that goes on the
// canvas is switched off here, which keeps it out of the content layer.
models::InteractionVideoEffectDTO content_interaction(const models::InteractionVideoEffectDTO& effect,
                                                      bool shortcut_on_canvas) {
  auto copy = effect;
  copy.kind = models::VideoEditEffectKind::interaction;
  copy.shortcut_visible = effect.shortcut_visible && !shortcut_on_canvas;
  return copy;
}

}  // namespace velmora::native::video_edit
