#pragma once
// The camera picture-in-picture layer, of the project and of an output version.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/json.h"
#include "video_edit_models/edit_enums.h"
#include "video_edit_models/edit_geometry.h"
#include "video_edit_models/edit_source.h"

namespace velmora::native::video_edit_models {

struct VideoCameraPositionDTO {
  std::int64_t source_time_ms = 0;
  NormalizedVideoRectDTO rect;

  static core::json::Result<VideoCameraPositionDTO> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const VideoCameraPositionDTO&) const = default;
};

struct VideoCameraLayerDTO {
  bool visible = false;
  NormalizedVideoRectDTO rect;
  VideoCameraShapeDTO shape = VideoCameraShapeDTO::rounded;
  std::optional<bool> mirrored;
  std::optional<bool> border_visible;
  // Sorted by strictly increasing time once the project is validated.
  std::optional<std::vector<VideoCameraPositionDTO>> recorded_positions;

  // The layer with its recorded positions moved from the source timeline onto
  // the output timeline that `clips` make. Times are exact for a validated
  // project; elsewhere a time that would not fit 64 bits saturates.
  VideoCameraLayerDTO mapped_to_output(const std::vector<VideoEditClipDTO>& clips) const;
  // The layer placed where it was at `time_ms`, without recorded positions.
  VideoCameraLayerDTO at(std::int64_t time_ms) const;

  static core::json::Result<VideoCameraLayerDTO> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const VideoCameraLayerDTO&) const = default;
};

}  // namespace velmora::native::video_edit_models
