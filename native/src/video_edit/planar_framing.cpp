/*
 * Composes a frame directly on 4:2:0 planes, for instructions that draws_on_planes accepts.
 * Without a zoom the source is cropped straight into the output and redacted there. With one, the
 * crop goes into the scratch planes, is redacted, and is then resampled through the zoom into the
 * output. Each step runs on luma and again on both chroma planes with positions and lengths
 * halved, so the three planes stay aligned.
 */
#include "video_edit/planar_framing.h"

#include <algorithm>
#include <cmath>

#include "image/compositing.h"
#include "image/pixellate.h"
#include "image/plane_resample.h"
#include "image/yuv420.h"
#include "video_edit/source_framing.h"
#include "video_edit/video_effect_color.h"
#include "video_edit/video_effect_plan.h"

namespace velmora::native::video_edit {
namespace {

using Failure = std::unexpected<VideoEffectCompositorError>;
constexpr Failure kMissing{VideoEffectCompositorError::missingFrame};

// A blur, like any other kind of effect not named here, makes draws_on_planes refuse the whole
// instruction.
bool planar_effect(const models::VideoEditEffectDTO& e) {
  if (e.kind() == models::VideoEditEffectKind::zoom) return true;
  const auto* r = e.as<models::RedactionVideoEffectDTO>();
  return r != nullptr && (r->mode == models::VideoRedactionMode::mosaic || r->mode == models::VideoRedactionMode::solid);
}

// The map of a luma plane's pixels on a chroma plane of half its size.
image::Affine on_chroma(const image::Affine& m) { return {m.a, m.b, m.c, m.d, m.tx / 2, m.ty / 2}; }

// The chroma samples whose blocks a luma rectangle touches.
image::PixelRect on_chroma(const image::PixelRect& r) {
  // The start rounds down and the end up, so a block touched in part counts whole: luma 3 to 6 (x
  // 3, width 4) gives x0 1 and x1 4, chroma samples 1 to 3.
  const std::int32_t x0 = r.x >> 1, y0 = r.y >> 1;
  const std::int32_t x1 = (r.x + r.width + 1) >> 1, y1 = (r.y + r.height + 1) >> 1;
  return {x0, y0, x1 - x0, y1 - y0};
}

void resample_planes(const image::Yuv420View& src, const image::Yuv420Surface& dst, const image::Affine& map,
                     const image::PixelRect& luma_clip, const image::PixelRect& chroma_clip, image::BandPool* bands) {
  image::resample_plane(src.y, dst.y, map, luma_clip, image::kBlackLuma, bands);
  // Halving the coordinates on both sides of the map leaves its scale and turn alone and halves
  // only the shift.
  const image::Affine chroma = on_chroma(map);
  image::resample_plane(src.cb, dst.cb, chroma, chroma_clip, image::kNeutralChroma, bands);
  image::resample_plane(src.cr, dst.cr, chroma, chroma_clip, image::kNeutralChroma, bands);
}

void redact(const image::Yuv420Surface& picture, const models::RedactionVideoEffectDTO& r, SurfaceSize size) {
  const image::PixelRect part = redaction_part(r, size).intersected(picture.y.bounds());
  if (part.empty()) return;
  if (r.mode == models::VideoRedactionMode::solid) {
    image::fill_over(picture, part, image::premultiplied(cg_color(r.color)));
    return;
  }
  // Taken from the whole rectangle, not the clipped part, so clipping at the picture's edge does
  // not move the mosaic's cells.
  const image::PointF centre{(r.rect.x + r.rect.width / 2) * size.width, (r.rect.y + r.rect.height / 2) * size.height};
  image::pixellate(picture.y, part, r.strength, centre);
  const image::PixelRect chroma = on_chroma(part);
  // The strength is halved with the plane, so a chroma cell covers the same piece of picture as
  // its luma cell: 16 luma pixels, 8 chroma samples.
  image::pixellate(picture.cb, chroma, r.strength / 2, {centre.x / 2, centre.y / 2});
  image::pixellate(picture.cr, chroma, r.strength / 2, {centre.x / 2, centre.y / 2});
}

bool fits(const image::Yuv420Surface& s, SurfaceSize size) {
  // Odd sizes round up, so a width of 5 needs 3 chroma samples.
  const std::int32_t cw = (size.width + 1) / 2, ch = (size.height + 1) / 2;
  return s.y.width == size.width && s.y.height == size.height && s.cb.width == cw && s.cb.height == ch &&
         s.cr.width == cw && s.cr.height == ch;
}

}  // namespace

bool draws_on_planes(const VideoEffectCompositionInstruction& in) {
  const media::AffineTransform& t = in.preferred_transform;
  // Looks at all effects, not just those active at one time, so one answer holds for the whole
  // instruction. With b and c at 0, a scaled or mirrored orientation still passes.
  return !in.output && in.content_render_size == in.render_size && t.b == 0 && t.c == 0 &&
         in.required_source_track_ids.size() == 1 && !in.camera_track_id && !(in.interaction && in.interaction->visible) &&
         std::all_of(in.effects.begin(), in.effects.end(), planar_effect);
}

image::Yuv420Surface PlanarScratch::content(std::int32_t width, std::int32_t height) {
  const std::int32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
  const std::size_t luma = std::size_t(width) * std::size_t(height), chroma = std::size_t(cw) * std::size_t(ch);
  // Grows only, so a steady size allocates once; 1920 x 1080 takes 2073600 + 2 * 518400 bytes. A
  // call that grows the buffer invalidates surfaces returned earlier, and old pixels stay in place
  // until they are drawn over.
  if (bytes_.size() < luma + 2 * chroma) bytes_.resize(luma + 2 * chroma);
  std::uint8_t* p = bytes_.data();
  return {{p, width, width, height}, {p + luma, cw, cw, ch}, {p + luma + chroma, cw, cw, ch}};
}

std::expected<void, VideoEffectCompositorError> compose_on_planes(const VideoEffectCompositionInstruction& in,
                                                                   const recording::MediaTime& time,
                                                                   const image::Yuv420View& source,
                                                                   const image::Yuv420Surface& out,
                                                                   PlanarScratch& scratch, image::BandPool* bands) {
  const auto t = frame_time_ms(time);
  const auto content_size = surface_size(in.content_render_size);
  const auto render_size = surface_size(in.render_size);
  // The sizes are tested first, since fits dereferences render_size.
  if (!t || !content_size || !render_size || !draws_on_planes(in) || !fits(out, *render_size)) return kMissing;
  if (source.y.width <= 0 || source.y.height <= 0) return kMissing;

  const auto active = active_effects(in.effects, *t);
  const FrameZoom zoom = frame_zoom(in.effects, active, in.follow_plan, *t);
  // The crop as orient_and_crop_into places it: the shortfall of a content
  // smaller than the crop comes off the top rows.
  double ew = 0, eh = 0;
  const image::Affine oriented = oriented_from_stored(in.preferred_transform, source.y.width, source.y.height, &ew, &eh);
  const double left = in.crop.x * ew;
  const double top = in.crop.y * eh + (in.crop.height * eh - content_size->height);
  const image::Affine crop = image::Affine::translation(-left, -top).after(oriented);

  // The redactions below can run on the output itself, because draws_on_planes requires the
  // content to have the render size.
  image::Yuv420Surface picture = out;
  if (zoom.zoom == nullptr) {
    resample_planes(source, out, crop, out.y.bounds(), out.cb.bounds(), bands);
  } else {
    // Only what the zoom and the redactions read, a chroma sample beyond.
    picture = scratch.content(content_size->width, content_size->height);
    // The rest of the scratch keeps pixels of earlier frames, so this rectangle must cover all
    // that the redactions and the zoom will read.
    const image::PixelRect read = content_read(zoom, *t, *content_size, active);
    const image::PixelRect chroma = on_chroma(read);
    resample_planes(source, picture, crop, read,
                    image::PixelRect{chroma.x - 1, chroma.y - 1, chroma.width + 2, chroma.height + 2}, bands);
  }
  // Redactions come before the zoom, so they are magnified along with the content they cover.
  for (const auto* e : active)
    if (const auto* r = e->as<models::RedactionVideoEffectDTO>()) redact(picture, *r, *content_size);
  if (zoom.zoom != nullptr)
    resample_planes(picture, out, zoom_map(zoom, *t, *content_size), out.y.bounds(), out.cb.bounds(), bands);
  return {};
}

}  // namespace velmora::native::video_edit
