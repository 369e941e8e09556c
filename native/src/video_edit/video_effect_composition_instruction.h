#pragma once
// Everything the compositor reads to draw the frames of one edit export. The
// export engine fills every member once, before the first frame, and changes
// nothing afterwards; the render threads then only read it, except for the
// annotation cache, which guards itself.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "image/image.h"
#include "media/media_probe.h"
#include "video_edit/cursor_follow_plan.h"
#include "video_edit/interaction_event_index.h"
#include "video_edit/video_annotation_cache.h"
#include "video_edit/video_effect_rasterizer.h"
#include "video_edit_models/camera_layer.h"
#include "video_edit_models/edit_effect.h"
#include "video_edit_models/edit_geometry.h"
#include "video_edit_models/output_version.h"

namespace velmora::native::video_edit {

struct VideoEffectCompositionInstruction {
  // The output span covered: the whole output, one instruction per export.
  std::int64_t start_ms = 0;
  std::int64_t duration_ms = 0;
  // Tracks whose frames every request carries: the screen, then the camera.
  std::vector<std::int32_t> required_source_track_ids;
  std::int32_t source_track_id = 0;
  RenderSize natural_size;                // not read by the compositor
  media::AffineTransform preferred_transform;
  models::NormalizedVideoCropDTO crop{0, 0, 1, 1};
  RenderSize content_render_size;         // the crop of the oriented source, even whole pixels
  RenderSize render_size;                 // the output frame
  std::optional<models::VideoOutputVersionDTO> output;  // none: no canvas
  std::optional<std::int32_t> camera_track_id;
  std::optional<RenderSize> camera_natural_size;        // not read by the compositor
  std::optional<media::AffineTransform> camera_preferred_transform;  // none: the identity
  std::optional<models::VideoCameraLayerDTO> camera;    // recorded positions on the output timeline
  std::vector<models::VideoEditEffectDTO> effects;
  // Stored (unoriented) source frames, keyed by source time in milliseconds.
  std::map<std::int64_t, image::Image> freeze_frames;
  std::shared_ptr<VideoAnnotationCache> annotation_layers = std::make_shared<VideoAnnotationCache>();
  std::optional<models::InteractionVideoEffectDTO> interaction;
  InteractionEventIndex interaction_index;
  CursorFollowPlan follow_plan;
};

}  // namespace velmora::native::video_edit
