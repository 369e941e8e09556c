#pragma once
// The records a video edit project is built from, apart from the effects
// (effect.h) and the project itself (project.h). Plain values that own their
// strings and lists; equality is member by member, floating-point members by
// value (a NaN equals nothing), paths by components.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/types/file_path.h"
#include "editor/types/words.h"

namespace velmora::editor::types {

// Fractions of a frame from its top-left corner.
struct NormalizedRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const NormalizedRect&) const = default;
};

struct NormalizedCrop {
  double x = 0;
  double y = 0;
  double width = 1;
  double height = 1;
  bool operator==(const NormalizedCrop&) const = default;
};

struct NormalizedPoint {
  double x = 0;
  double y = 0;
  bool operator==(const NormalizedPoint&) const = default;
};

struct VideoAudioTrack {
  std::uint32_t source_track_index = 0;
  AudioRole role = AudioRole::system;
  bool operator==(const VideoAudioTrack&) const = default;
};

struct VideoCameraSource {
  FilePath path;
  std::uint64_t duration_ms = 0;
  std::uint32_t width_pixels = 0;
  std::uint32_t height_pixels = 0;
  bool operator==(const VideoCameraSource&) const = default;
};

struct VideoEditSource {
  std::string session_id;
  FilePath path;
  std::uint64_t duration_ms = 0;
  std::uint32_t width_pixels = 0;
  std::uint32_t height_pixels = 0;
  std::vector<VideoAudioTrack> audio_tracks;
  RecordingCodec codec = RecordingCodec::h264;
  std::optional<VideoCameraSource> camera;
  bool operator==(const VideoEditSource&) const = default;
};

struct VideoEditClip {
  std::string id;
  std::uint64_t source_start_ms = 0;
  std::uint64_t source_end_ms = 0;
  double rate = 1;
  double volume = 1;
  std::vector<AudioRole> muted_roles;
  bool operator==(const VideoEditClip&) const = default;
};

struct NarrationAudioSettings {
  double strength = 0;
  bool operator==(const NarrationAudioSettings&) const = default;
};

struct VideoCameraPosition {
  std::uint64_t source_time_ms = 0;
  NormalizedRect rect;
  bool operator==(const VideoCameraPosition&) const = default;
};

struct VideoCameraLayer {
  bool visible = false;
  NormalizedRect rect;
  VideoCameraShape shape = VideoCameraShape::rounded;
  std::optional<bool> mirrored;
  std::optional<bool> border_visible;
  std::optional<std::vector<VideoCameraPosition>> recorded_positions;

  // The rectangle is valid and the recorded positions, when given, hold 1 to
  // 8,192 entries from 0 ms, strictly rising, none after `source_duration_ms`.
  bool validate(std::uint64_t source_duration_ms) const;
  bool operator==(const VideoCameraLayer&) const = default;
};

struct VideoCaptionStyle {
  NormalizedRect rect;
  double font_scale = 0;
  bool operator==(const VideoCaptionStyle&) const = default;
};

struct VideoCanvasBackground {
  VideoCanvasBackgroundKind kind = VideoCanvasBackgroundKind::solid;
  std::string color;
  std::string secondary_color;
  double angle_degrees = 0;
  bool operator==(const VideoCanvasBackground&) const = default;
};

struct VideoCanvasConfig {
  std::optional<NormalizedRect> content_frame;
  VideoCanvasPreset preset = VideoCanvasPreset::original;
  std::uint32_t width_pixels = 0;
  std::uint32_t height_pixels = 0;
  VideoCanvasContentMode content_mode = VideoCanvasContentMode::fit;
  double manual_scale = 1;
  double offset_x = 0;
  double offset_y = 0;
  double padding = 0;
  VideoCanvasBackground background;
  double corner_radius = 0;
  bool shadow = false;
  VideoSafeArea safe_area = VideoSafeArea::none;
  bool operator==(const VideoCanvasConfig&) const = default;
};

struct VideoOutputVersion {
  std::optional<VideoCaptionStyle> caption_style;
  std::optional<VideoCameraLayer> camera;
  std::optional<bool> camera_avoids_pointer;
  std::string id;
  std::string name;
  VideoCanvasConfig canvas;
  VideoLayerAnchor camera_anchor = VideoLayerAnchor::content;
  VideoLayerAnchor shortcut_anchor = VideoLayerAnchor::content;

  VideoOutputVersion clone() const { return *this; }
  bool operator==(const VideoOutputVersion&) const = default;
};

// "#" and six or eight hexadecimal digits of either case; nothing else.
bool color_is_valid(std::string_view text);

// Finite, x and y not negative, width and height at least 0.02, right and
// bottom edges at most 1 + 2^-52 (the double just above 1).
bool rect_is_valid(double x, double y, double width, double height);
inline bool rect_is_valid(const NormalizedRect& r) { return rect_is_valid(r.x, r.y, r.width, r.height); }

}  // namespace velmora::editor::types
