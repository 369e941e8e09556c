/*
 * Composes one output frame per request, on one path from the source picture to the output buffer.
 * start_request first checks all it needs, then moves a pointer to the current picture through
 * crop, redaction, zoom and overlays, and finishes on the canvas or the bare frame. The order
 * matters: redactions must precede the zoom, and canvas-anchored layers must follow the canvas. A
 * missing camera picture only drops the bubble, while a failed annotation or interaction layer
 * fails the whole frame. Requests share the pools, the annotation cache and the render context,
 * but each has its own Frame and buffer.
 */
#include "video_edit/video_effect_compositor.h"

#include "image/compositing.h"
#include "video_edit/canvas_composition.h"
#include "video_edit/source_framing.h"
#include "video_edit/video_effect_plan.h"

namespace velmora::native::video_edit {
namespace {

using Failure = std::unexpected<VideoEffectCompositorError>;
constexpr Failure kMissing{VideoEffectCompositorError::missingFrame};

bool drawn_on_content(const models::VideoEditEffectDTO& e) {
  using K = models::VideoEditEffectKind;
  switch (e.kind()) {
    case K::text: {
      const auto anchor = e.as<models::TextVideoEffectDTO>()->anchor;
      // A text without an anchor counts as content. text_on_canvas asks for an explicit canvas
      // anchor, so no text is laid by both passes.
      return !anchor || *anchor == models::VideoLayerAnchorDTO::content;
    }
    case K::arrow:
    case K::rectangle:
    case K::ellipse:
    case K::highlight:
    case K::number: return true;
    case K::zoom:
    case K::redaction:
    case K::freeze:
    case K::interaction: return false;
  }
  return false;
}

bool text_on_canvas(const models::VideoEditEffectDTO& e) {
  const auto* text = e.as<models::TextVideoEffectDTO>();
  return text != nullptr && text->anchor == models::VideoLayerAnchorDTO::canvas;
}

// Gives null both for a track that is absent and for one stored with a null pointer, so callers
// need one test.
const image::Image* frame_of(const VideoCompositionRequest& request, std::int32_t track) {
  const auto it = request.source_frames.find(track);
  return it == request.source_frames.end() ? nullptr : it->second;
}

// Everything one request draws with; nothing of it outlives the request.
struct Frame {
  // These are references into the request, the compositor and locals of start_request, so a Frame
  // must stay inside that call.
  const VideoEffectCompositionInstruction& in;
  const VideoCompositionRequest& request;
  std::int64_t t;
  SurfaceSize content_size;
  SurfaceSize render_size;
  image::ImagePool& pool;
  image::BandPool* bands;
  const CameraPresentation& camera;
  const InteractionOverlayRasterizer& overlays;

  bool camera_on_canvas() const {
    return in.output && in.output->camera_anchor == models::VideoLayerAnchorDTO::canvas;
  }
  bool shortcuts_on_canvas() const {
    return in.output && in.output->shortcut_anchor == models::VideoLayerAnchorDTO::canvas;
  }

  // The camera bubble over `surface` when the layer shows and its frame came.
  void lay_camera(image::Image& surface, SurfaceSize size) const {
    if (!in.camera || !in.camera->visible || !in.camera_track_id) return;
    const image::Image* picture = frame_of(request, *in.camera_track_id);
    if (picture == nullptr) return;
    const media::AffineTransform transform = in.camera_preferred_transform.value_or(media::AffineTransform{});
    double w = 0, h = 0;
    (void)oriented_from_stored(transform, picture->width(), picture->height(), &w, &h);
    // The size is worked out from the frame that arrived, not from the instruction's
    // camera_natural_size. A quarter turn swaps the sides: a stored 1280 by 720 picture becomes
    // 720 by 1280.
    const auto oriented_size = surface_size({w, h});
    if (!oriented_size) return;
    auto oriented = orient_and_crop(*picture, transform, {0, 0, 1, 1}, *oriented_size, pool, bands);
    if (!oriented) return;
    if (auto bubble = camera.image(*oriented, in.camera->at(t), size))
      image::source_over(surface, bubble->image, bubble->x, bubble->y, bands);
  }

  std::expected<void, VideoEffectCompositorError> lay_annotation(image::Image& surface,
                                                                  const models::VideoEditEffectDTO& effect,
                                                                  SurfaceSize size) const {
    // Two results are told apart here: an error ends the frame, while a null layer means the
    // effect has nothing to paint and is passed over. The size must be that of the surface, since
    // the layer is laid at 0, 0 without scaling.
    auto layer = in.annotation_layers->image(effect, size.render_size());
    if (!layer) return kMissing;
    if (*layer) image::source_over(surface, **layer, 0, 0, bands);
    return {};
  }

  std::expected<void, VideoEffectCompositorError> lay_interaction(
      image::Image& surface, const models::InteractionVideoEffectDTO& effect, const models::NormalizedVideoCropDTO& crop,
      const models::ZoomVideoEffectDTO* zoom, SurfaceSize size,
      const std::optional<VideoZoomTransform>& transform) const {
    auto drawn = overlays.image(in.interaction_index, effect, t, crop, zoom, size.render_size(), transform);
    if (!drawn) return kMissing;
    if (*drawn) image::source_over(surface, **drawn, 0, 0, bands);
    return {};
  }
};

}  // namespace

std::string_view message(VideoEffectCompositorError e) {
  switch (e) {
    case VideoEffectCompositorError::missingFrame: return "A frame of the edited video could not be composed.";
  }
  return "A frame of the edited video could not be composed.";
}

// At 1000 units a second, 1/60 s is 16.67 and becomes 17. Effect spans are compared with this
// rounded value, not with the exact time.
std::optional<std::int64_t> frame_time_ms(const recording::MediaTime& time) {
  const recording::MediaTime ms = time.convert_scale(1000);
  if (!ms.is_numeric()) return std::nullopt;
  return ms.value;
}

// Members are initialised in the order the class declares them, so pool_ must stay declared before
// overlays_, which is built from it. With one thread bands_ stays null and the drawing calls
// receive a null band pool.
VideoEffectCompositor::VideoEffectCompositor(unsigned threads, std::shared_ptr<const CameraPresentation> camera)
    : pool_(image::ImagePool::create()),
      bands_(threads > 1 ? std::make_unique<image::BandPool>(threads) : nullptr),
      camera_(std::move(camera)),
      overlays_(pool_) {}

// A request already running holds its own copy of the old pointer, so the swap neither changes its
// context nor frees it early.
void VideoEffectCompositor::render_context_changed(std::shared_ptr<const VideoCompositionRenderContext> context) {
  std::lock_guard lock(context_mutex_);
  render_context_ = std::move(context);
}

std::shared_ptr<const VideoCompositionRenderContext> VideoEffectCompositor::current_context() const {
  std::lock_guard lock(context_mutex_);
  return render_context_;
}

std::expected<image::Image, VideoEffectCompositorError> VideoEffectCompositor::start_request(
    const VideoCompositionRequest& request) const {
  if (request.instruction == nullptr) return kMissing;
  const VideoEffectCompositionInstruction& in = *request.instruction;
  const image::Image* screen = frame_of(request, in.source_track_id);
  if (screen == nullptr) return kMissing;
  // The camera is optional in every frame: a camera recording that cannot give
  // this frame leaves the bubble out of it (lay_camera) rather than end the export.
  const auto context = current_context();
  if (!context) return kMissing;
  auto buffer = context->new_pixel_buffer();
  if (!buffer) return kMissing;
  const auto t = frame_time_ms(request.composition_time);
  const auto content_size = surface_size(in.content_render_size);
  const auto render_size = surface_size(in.render_size);
  if (!t || !content_size || !render_size) return kMissing;
  // The buffer's size comes from the render context and the other from the instruction, and the
  // two are set separately. The drawing below relies on their being equal.
  if (buffer->width() != render_size->width || buffer->height() != render_size->height) return kMissing;

  const Frame f{in, request, *t, *content_size, *render_size, *pool_, bands_.get(), *camera_, overlays_};

  const image::Image* source = screen;
  if (const auto held = freeze_source_time(in.effects, f.t)) {
    // The lookup needs the exact millisecond. A freeze without a stored picture under that key
    // shows the live screen frame instead.
    if (const auto it = in.freeze_frames.find(*held); it != in.freeze_frames.end()) source = &it->second;
  }
  const auto active = active_effects(in.effects, f.t);
  const FrameZoom zoom = frame_zoom(in.effects, active, in.follow_plan, f.t);
  // Without a canvas and at the render size, the content is drawn straight
  // into the output frame.
  const bool direct = !in.output && f.render_size == f.content_size;
  // content owns the intermediate picture when there is one. picture points to whatever the next
  // step draws on, either content or the output buffer.
  std::optional<image::Image> content;
  image::Image* picture = &*buffer;
  // Only without a zoom can the crop go straight into the buffer. A zoom reads one picture while
  // it writes another, so it needs the intermediate one.
  if (direct && zoom.zoom == nullptr) {
    orient_and_crop_into(*source, in.preferred_transform, in.crop, *buffer, f.bands);
  } else {
    // Under a zoom only the part that it and the redactions read is drawn.
    auto cropped = orient_and_crop(*source, in.preferred_transform, in.crop, f.content_size, f.pool, f.bands,
                                   content_read(zoom, f.t, f.content_size, active));
    if (!cropped) return kMissing;
    content = std::move(*cropped);
    picture = &*content;
  }
  // Redactions go on the content before any zoom, so they always cover what
  // they hide and move with it.
  for (const auto* e : active) {
    if (const auto* r = e->as<models::RedactionVideoEffectDTO>()) {
      if (!apply_redaction(*picture, *r, f.content_size)) return kMissing;
    }
  }
  if (zoom.zoom != nullptr) {
    if (direct) {
      zoom_into(*content, zoom, f.t, *buffer, f.bands);
      picture = &*buffer;
    } else {
      // apply_zoom takes the old picture over, so content must not be read again until the result
      // is assigned to it.
      auto zoomed = apply_zoom(std::move(*content), zoom, f.t, f.pool, f.bands);
      if (!zoomed) return kMissing;
      content = std::move(*zoomed);
      picture = &*content;
    }
  }

  // The camera and the annotations are laid after the zoom at content size, so it does not magnify
  // them. Of the layers that follow, only the content's interaction overlays are handed the zoom
  // and its transform.
  if (!f.camera_on_canvas()) f.lay_camera(*picture, f.content_size);
  for (const auto* e : active) {
    if (drawn_on_content(*e)) {
      auto laid = f.lay_annotation(*picture, *e, f.content_size);
      if (!laid) return std::unexpected(laid.error());
    }
  }
  // The end is exclusive: a span from 1000 to 2000 still draws at 1999 but not at 2000. The
  // interaction is taken from its own member, and drawn_on_content turns that kind down, so an
  // entry in the effects list is not drawn a second time.
  if (in.interaction && in.interaction->visible && in.interaction->start_ms <= f.t && f.t < in.interaction->end_ms) {
    auto laid = f.lay_interaction(*picture, content_interaction(*in.interaction, f.shortcuts_on_canvas()), in.crop,
                                  zoom.zoom, f.content_size, zoom.transform);
    if (!laid) return std::unexpected(laid.error());
  }

  image::Image& out = *buffer;
  if (in.output) {
    // With a canvas direct is false, so picture is the intermediate one and never the buffer being
    // written here.
    if (!compose_canvas(*picture, *in.output, out, f.pool, f.bands)) return kMissing;
    if (in.camera && in.camera->visible && f.camera_on_canvas()) f.lay_camera(out, f.render_size);
  } else if (!direct) {
    // Without a canvas the content keeps its bottom-left corner on the frame's.
    image::fill(out, out.bounds(), {}, f.bands);
    // Rows count down from the top, so content 718 high in a frame 720 high starts at row 2. The
    // fill must come first: the buffer's pixels start undefined and the copy may leave a margin.
    image::copy_into(out, *picture, 0, f.render_size.height - f.content_size.height, f.bands);
  }
  // This pass does not ask for a canvas: without one, a canvas-anchored text is still drawn,
  // measured against the whole output frame.
  for (const auto* e : active) {
    if (text_on_canvas(*e)) {
      auto laid = f.lay_annotation(out, *e, f.render_size);
      if (!laid) return std::unexpected(laid.error());
    }
  }
  const auto& fx = in.interaction;
  // Shortcuts on the canvas are placed against the output frame, hence the full crop and no zoom.
  // The content pass above was given the same anchor flag.
  if (fx && fx->visible && fx->shortcut_visible && f.shortcuts_on_canvas() && fx->start_ms <= f.t && f.t < fx->end_ms) {
    auto laid = f.lay_interaction(out, canvas_shortcut_interaction(*fx), {0, 0, 1, 1}, nullptr, f.render_size,
                                  std::nullopt);
    if (!laid) return std::unexpected(laid.error());
  }
  // The buffer sits inside an expected, so a plain return would copy the image; the move hands it
  // over.
  return std::move(*buffer);
}

}  // namespace velmora::native::video_edit
