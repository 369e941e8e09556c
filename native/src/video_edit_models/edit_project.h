#pragma once
// The edit project as the helper reads it from an edit request, and the views
// that the export derives from it. Reading checks shape only: whether a project
// is acceptable is project_validation's question.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "video_edit_models/camera_layer.h"
#include "video_edit_models/edit_effect.h"
#include "video_edit_models/edit_geometry.h"
#include "video_edit_models/edit_source.h"
#include "video_edit_models/output_version.h"

namespace velmora::native::video_edit_models {

struct PixelFrame {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool operator==(const PixelFrame&) const = default;
};

struct VideoEditProjectDTO {
  std::int64_t schema_version = 0;
  std::int64_t revision = 0;
  VideoEditSourceDTO source;
  std::vector<VideoEditClipDTO> clips;
  NormalizedVideoCropDTO crop;
  std::optional<VideoCameraLayerDTO> camera;
  std::vector<VideoEditEffectDTO> overlays;
  std::optional<std::int64_t> cover_frame_ms;
  std::optional<std::vector<VideoOutputVersionDTO>> output_versions;
  std::optional<std::string> active_output_id;  // key "activeOutputId"
  std::optional<NarrationAudioSettingsDTO> narration_audio;

  // The even pixel size at most x and at least 2; none for a value that is not
  // finite or whose floor does not fit 64 bits.
  static std::optional<std::int64_t> even_floor(double x);

  // The source frame after the crop, or none when a side does not fit 64 bits.
  std::optional<PixelFrame> cropped_frame() const;

  // The first version whose id is the active id.
  const VideoOutputVersionDTO* active_output() const;
  // Whether the active version lays the picture on anything but a plain frame of
  // the cropped size.
  bool active_output_changes_frame() const;
  // The overlays as exported: caption texts take the active version's caption
  // style.
  std::vector<VideoEditEffectDTO> output_effects() const;

  static core::json::Result<VideoEditProjectDTO> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const VideoEditProjectDTO&) const = default;
};

}  // namespace velmora::native::video_edit_models
