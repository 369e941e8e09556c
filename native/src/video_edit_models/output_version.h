/*
 * Plain value records that nest: a version holds a canvas, the canvas holds a background, and
 * caption style and camera layer are optional parts of the version. They enforce no rule
 * themselves, and a default-built canvas, with its 0 by 0 size and empty colors, would be refused
 * by the project validation.
 */
#pragma once
// Output versions: the same edit laid on frames of other sizes, each with its own
// background, caption placement and camera and badge anchors.

#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"
#include "video_edit_models/camera_layer.h"
#include "video_edit_models/edit_enums.h"
#include "video_edit_models/edit_geometry.h"

namespace velmora::native::video_edit_models {

struct VideoCanvasBackgroundDTO {
  VideoCanvasBackgroundKindDTO kind = VideoCanvasBackgroundKindDTO::solid;
  std::string color;
  std::string secondary_color;  // read whatever the kind
  double angle_degrees = 0;

  static core::json::Result<VideoCanvasBackgroundDTO> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const VideoCanvasBackgroundDTO&) const = default;
};

// Sides are even pixel counts from 2 to 7680 once validated. With the original preset they must
// also equal the cropped source frame, so a change of crop has to change them too.
struct VideoCanvasConfigDTO {
  std::optional<NormalizedVideoRectDTO> content_frame;
  VideoCanvasPresetDTO preset = VideoCanvasPresetDTO::original;
  std::int64_t width_pixels = 0;
  std::int64_t height_pixels = 0;
  VideoCanvasContentModeDTO content_mode = VideoCanvasContentModeDTO::fit;
  double manual_scale = 1;
  double offset_x = 0;
  double offset_y = 0;
  double padding = 0;
  VideoCanvasBackgroundDTO background;
  double corner_radius = 0;
  bool shadow = false;
  VideoSafeAreaDTO safe_area = VideoSafeAreaDTO::none;

  static core::json::Result<VideoCanvasConfigDTO> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const VideoCanvasConfigDTO&) const = default;
};

struct VideoCaptionStyleDTO {
  NormalizedVideoRectDTO rect;
  // The default lies below the accepted range of 0.02 to 0.2, so code that builds a style must set
  // it.
  double font_scale = 0;

  static core::json::Result<VideoCaptionStyleDTO> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const VideoCaptionStyleDTO&) const = default;
};

// The id must be unique among the project's versions, since the project's active output is chosen
// by it. A camera layer is accepted only when the source has a camera.
struct VideoOutputVersionDTO {
  std::optional<VideoCaptionStyleDTO> caption_style;
  std::optional<VideoCameraLayerDTO> camera;
  std::optional<bool> camera_avoids_pointer;
  std::string id;
  std::string name;
  VideoCanvasConfigDTO canvas;
  VideoLayerAnchorDTO camera_anchor = VideoLayerAnchorDTO::content;
  VideoLayerAnchorDTO shortcut_anchor = VideoLayerAnchorDTO::content;

  static core::json::Result<VideoOutputVersionDTO> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const VideoOutputVersionDTO&) const = default;
};

}  // namespace velmora::native::video_edit_models
