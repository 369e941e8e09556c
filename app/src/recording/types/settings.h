#pragma once
// The options of one screen recording, as the web interface sends them to
// start_recording and as the recorder request, snapshots and session manifests
// carry them.

#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/json_words.h"

namespace velmora::recording::types {

enum class CameraPosition { top_left, top_right, bottom_left, bottom_right };
enum class RecordingQuality { standard, high };
enum class RecordingCodec { h264, hevc };
enum class RecordingOutputScale { original, p1080, p720 };
enum class RecordingCursorStyle { system, light, dark };

inline constexpr core::json::Words<CameraPosition, 4> kCameraPositionWords{{
    {"topLeft", CameraPosition::top_left},
    {"topRight", CameraPosition::top_right},
    {"bottomLeft", CameraPosition::bottom_left},
    {"bottomRight", CameraPosition::bottom_right},
}};
inline constexpr core::json::Words<RecordingQuality, 2> kQualityWords{{
    {"standard", RecordingQuality::standard},
    {"high", RecordingQuality::high},
}};
inline constexpr core::json::Words<RecordingCodec, 2> kCodecWords{{
    {"h264", RecordingCodec::h264},
    {"hevc", RecordingCodec::hevc},
}};
inline constexpr core::json::Words<RecordingOutputScale, 3> kOutputScaleWords{{
    {"original", RecordingOutputScale::original},
    {"1080p", RecordingOutputScale::p1080},
    {"720p", RecordingOutputScale::p720},
}};
inline constexpr core::json::Words<RecordingCursorStyle, 3> kCursorStyleWords{{
    {"system", RecordingCursorStyle::system},
    {"light", RecordingCursorStyle::light},
    {"dark", RecordingCursorStyle::dark},
}};

// Free position of the camera picture, in ten-thousandths of the room it can move in.
struct RecordingCameraPlacement {
  std::uint16_t x = 0;
  std::uint16_t y = 0;

  static core::json::Result<RecordingCameraPlacement> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const RecordingCameraPlacement&) const = default;
};

struct RecordingPresentation {
  std::optional<RecordingCameraPlacement> camera_placement;
  RecordingCursorStyle cursor_style = RecordingCursorStyle::system;
  std::uint16_t cursor_scale = 100;  // percent
  bool camera_border = false;

  // One reader for the recording settings and the settings document's
  // recording defaults: unknown members refuse, array form of exactly four.
  static core::json::Result<RecordingPresentation> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const RecordingPresentation&) const = default;
};

struct RecordingSettings {
  std::optional<RecordingPresentation> presentation;
  bool microphone = false;
  std::optional<std::string> microphone_device_id;
  bool system_audio = false;
  bool camera = false;
  std::optional<std::string> camera_device_id;
  bool camera_preview_mirrored = true;
  bool camera_output_mirrored = true;
  CameraPosition camera_position = CameraPosition::bottom_right;
  bool shows_cursor = true;
  bool show_mouse_clicks = false;
  bool record_keyboard_shortcuts = false;
  bool cursor_follow = false;
  std::uint16_t frame_rate = 30;
  RecordingQuality quality = RecordingQuality::high;
  RecordingCodec codec = RecordingCodec::h264;
  RecordingOutputScale output_scale = RecordingOutputScale::original;

  // Whether the start of a recording may use these settings. Gives no reason.
  bool validate() const;

  bool operator==(const RecordingSettings&) const = default;
};

core::json::Result<RecordingCameraPlacement> read_camera_placement(const core::json::Json& value, std::string_view path);
core::json::Result<RecordingPresentation> read_presentation(const core::json::Json& value, std::string_view path);
// Reads the object form (unknown keys skipped) or the array form of 15 to 17
// members. Never validates.
core::json::Result<RecordingSettings> read_settings(const core::json::Json& value, std::string_view path);

core::json::Json to_json(const RecordingCameraPlacement& placement);
core::json::Json to_json(const RecordingPresentation& presentation);
// Every member but an absent presentation is written; absent device ids as null.
core::json::Json to_json(const RecordingSettings& settings);

// Writes `key` and a word into an object being written.
void write_camera_position_field(core::json::Json& object, std::string_view key, CameraPosition value);
void write_codec_field(core::json::Json& object, std::string_view key, RecordingCodec value);
void write_quality_field(core::json::Json& object, std::string_view key, RecordingQuality value);
void write_output_scale_field(core::json::Json& object, std::string_view key, RecordingOutputScale value);

}  // namespace velmora::recording::types
