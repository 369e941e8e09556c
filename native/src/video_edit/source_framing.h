#pragma once
// The stages of a frame that work on the content picture: orienting the
// screen frame and cutting out the crop, choosing and applying the zoom, the
// redactions, and the interaction effect as the content draws it.
//
// Pictures are top-down (row 0 at the top). The crop and every effect
// rectangle are fractions of the surface with the origin at the top-left, so
// a rectangle (x, y, w, h) on a W × H surface covers the pixels whose centres
// lie in (x·W, y·H, w·W, h·H).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "image/affine_resample.h"
#include "image/band_pool.h"
#include "image/image.h"
#include "media/media_probe.h"
#include "video_edit/cursor_follow_plan.h"
#include "video_edit/surface_size.h"
#include "video_edit/video_zoom_transform.h"
#include "video_edit_models/edit_effect.h"
#include "video_edit_models/edit_geometry.h"

namespace velmora::native::video_edit {

// The picture's pixels after the display transform, moved to start at the
// origin (a transform is stated on the stored picture, y downward).
image::Affine oriented_from_stored(const media::AffineTransform& transform, std::int32_t width, std::int32_t height,
                                   double* oriented_width = nullptr, double* oriented_height = nullptr);

// The content picture of `size` from a stored frame: oriented, the crop cut
// out unscaled. When `size` is smaller than the crop (it is the crop rounded
// down to even pixels), the columns at the right and the rows at the top of
// the crop fall away. Nothing is rounded, so a crop on whole pixels copies
// them exactly; parts outside the frame are transparent.
// The same drawn into `content`, whose size is the content's: every pixel of
// `part` set (of the whole content without one), the rest left as it was.
void orient_and_crop_into(const image::Image& frame, const media::AffineTransform& transform,
                          const models::NormalizedVideoCropDTO& crop, image::Image& content, image::BandPool* bands,
                          std::optional<image::PixelRect> part = std::nullopt);
std::expected<image::Image, image::ImageError> orient_and_crop(const image::Image& frame,
                                                               const media::AffineTransform& transform,
                                                               const models::NormalizedVideoCropDTO& crop,
                                                               SurfaceSize size, image::ImagePool& pool,
                                                               image::BandPool* bands,
                                                               std::optional<image::PixelRect> part = std::nullopt);

// The zoom that frames one output instant.
struct FrameZoom {
  const models::ZoomVideoEffectDTO* zoom = nullptr;
  bool follow = false;
  VideoZoomTransform transform;  // made for every frame, also without a zoom
};

// `active` are the effects in force at t, in plan order; `effects` the whole
// list, asked again at the follow plan's camera time. A follow zoom in force at
// the camera time wins; otherwise the last zoom in force at t, unless it follows
// the cursor while a freeze holds the camera elsewhere.
FrameZoom frame_zoom(std::span<const models::VideoEditEffectDTO> effects,
                     std::span<const models::VideoEditEffectDTO* const> active, const CursorFollowPlan& plan,
                     std::int64_t t);

// Where the zoom puts the content's pixels: a follow zoom by its transform, a
// plain one by its ramped scale at t about its centre.
image::Affine zoom_map(const FrameZoom& zoom, std::int64_t t, SurfaceSize size);

// The content pixels that the redactions in `active` and then the zoom read:
// under a zoom that magnifies, a fraction of the picture, and the rest of it
// need not be drawn before the zoom. The whole content without a zoom.
image::PixelRect content_read(const FrameZoom& zoom, std::int64_t t, SurfaceSize size,
                              std::span<const models::VideoEditEffectDTO* const> active);

// Draws the zoomed content into `out` (of the content's size, every pixel set).
void zoom_into(const image::Image& content, const FrameZoom& zoom, std::int64_t t, image::Image& out,
               image::BandPool* bands);
// The zoomed content; the content itself without a frame zoom.
std::expected<image::Image, image::ImageError> apply_zoom(image::Image content, const FrameZoom& zoom, std::int64_t t,
                                                          image::ImagePool& pool, image::BandPool* bands);

// The pixels of a surface of `size` that a redaction hides.
image::PixelRect redaction_part(const models::RedactionVideoEffectDTO& redaction, SurfaceSize size);

// Hides the rectangle of a surface of `size` under mosaic cells of `strength`
// pixels aligned on its centre, a Gaussian blur of sigma `strength` (the
// picture's edges extended), or the colour laid over it (with its alpha).
// Outside the rectangle nothing changes. Fails only when the blur's memory
// cannot be had: the frame must then fail rather than show what is hidden.
std::expected<void, image::ImageError> apply_redaction(image::Image& img, const models::RedactionVideoEffectDTO& redaction, SurfaceSize size);

// The interaction effect as the content draws it: without the shortcut badges
// when those are drawn over the canvas instead.
models::InteractionVideoEffectDTO content_interaction(const models::InteractionVideoEffectDTO& effect,
                                                      bool shortcut_on_canvas);

}  // namespace velmora::native::video_edit
