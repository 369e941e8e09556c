#pragma once
// Draws every frame of an edit export. The export engine decodes the source
// frames, asks start_request() for each output frame and encodes what comes
// back. Per frame: the screen frame (or a frozen one) oriented and cropped,
// the redactions, the zoom, then over it the camera, the annotations and the
// interaction overlays, the canvas, and last the layers anchored to the canvas.
//
// Frames are premultiplied BGRA both ways. Requests may come from several
// threads at once: a request keeps its state to itself, the instruction is
// only read, and the render context is swapped under a lock held only to copy
// the pointer.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "image/band_pool.h"
#include "image/image.h"
#include "recording/media_time.h"
#include "video_edit/camera_presentation.h"
#include "video_edit/interaction_overlay_rasterizer.h"
#include "video_edit/video_effect_composition_instruction.h"

namespace velmora::native::video_edit {

enum class VideoEffectCompositorError { missingFrame };

std::string_view message(VideoEffectCompositorError e);

// 'BGRA': 32 bits a pixel, bytes blue, green, red, alpha, premultiplied.
inline constexpr std::uint32_t kBgraPixelFormat = 0x42475241;

struct PixelBufferAttributes {
  std::uint32_t pixel_format = kBgraPixelFormat;
  bool operator==(const PixelBufferAttributes&) const = default;
};

// Hands out the output frames, all of one size. A frame's pixels start
// undefined: the compositor sets every one.
class VideoCompositionRenderContext {
 public:
  VideoCompositionRenderContext(std::int32_t width, std::int32_t height,
                                std::shared_ptr<image::ImagePool> pool = image::ImagePool::create())
      : width_(width), height_(height), pool_(std::move(pool)) {}

  std::expected<image::Image, image::ImageError> new_pixel_buffer() const { return pool_->acquire_for_overwrite(width_, height_); }

 private:
  std::int32_t width_;
  std::int32_t height_;
  std::shared_ptr<image::ImagePool> pool_;
};

// One output frame to compose. The frames belong to the caller and outlive the
// call.
struct VideoCompositionRequest {
  const VideoEffectCompositionInstruction* instruction = nullptr;
  recording::MediaTime composition_time;
  std::map<std::int32_t, const image::Image*> source_frames;  // by track id
};

class VideoEffectCompositor {
 public:
  // `threads` share the bands of each frame (the calling thread included).
  explicit VideoEffectCompositor(unsigned threads = 1,
                                 std::shared_ptr<const CameraPresentation> camera =
                                     std::make_shared<DrawnCameraPresentation>());

  // The form of the source frames and of the output frames alike.
  PixelBufferAttributes source_pixel_buffer_attributes() const { return {}; }
  PixelBufferAttributes required_pixel_buffer_attributes() const { return {}; }

  void render_context_changed(std::shared_ptr<const VideoCompositionRenderContext> context);

  // The finished frame, or missingFrame when the request lacks its
  // instruction, its screen frame, a render context or an output buffer of the
  // render size, or carries a time or size that cannot be drawn. A request
  // without the camera's frame is drawn without the camera.
  std::expected<image::Image, VideoEffectCompositorError> start_request(const VideoCompositionRequest& request) const;

 private:
  std::shared_ptr<const VideoCompositionRenderContext> current_context() const;

  mutable std::mutex context_mutex_;
  std::shared_ptr<const VideoCompositionRenderContext> render_context_;  // guarded by context_mutex_
  std::shared_ptr<image::ImagePool> pool_;
  std::unique_ptr<image::BandPool> bands_;
  std::shared_ptr<const CameraPresentation> camera_;
  InteractionOverlayRasterizer overlays_;
};

// The output time of a frame in whole milliseconds, halves away from zero; none
// for a time that is not a number or does not fit.
std::optional<std::int64_t> frame_time_ms(const recording::MediaTime& time);

}  // namespace velmora::native::video_edit
