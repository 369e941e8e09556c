#pragma once
// The recording request as the main application sends it, and its check
// against a fresh listing of displays and windows.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/json.h"
#include "models/capture_model.h"
#include "models/capture_request.h"
#include "protocol/recording_request_error.h"

namespace velmora::native::recording {

using core::json::Json;

enum class RecordingQuality { standard, high };
enum class RecordingCodec { h264, hevc };
enum class RecordingOutputScale { original, hd1080, hd720 };
enum class CameraPosition { topLeft, topRight, bottomLeft, bottomRight };
enum class RecordingCursorStyle { system, light, dark };

std::string_view word(RecordingQuality value);
std::string_view word(RecordingCodec value);
std::string_view word(RecordingOutputScale value);
std::string_view word(CameraPosition value);
std::string_view word(RecordingCursorStyle value);
std::string_view word(models::CaptureKind value);

// Reads a JSON string holding one of the enumeration's words exactly.
core::json::Result<RecordingCodec> read_codec(const Json& value, std::string_view path);

struct RecordingCameraPlacementDTO {
  std::int64_t x = 0;
  std::int64_t y = 0;

  Json to_json() const;
  static core::json::Result<RecordingCameraPlacementDTO> from_json(const Json& value, std::string_view path);
  bool operator==(const RecordingCameraPlacementDTO&) const = default;
};

struct RecordingPresentationDTO {
  std::optional<RecordingCameraPlacementDTO> camera_placement;
  RecordingCursorStyle cursor_style = RecordingCursorStyle::system;
  std::int64_t cursor_scale = 100;
  bool camera_border = false;

  Json to_json() const;
  static core::json::Result<RecordingPresentationDTO> from_json(const Json& value, std::string_view path);
  bool operator==(const RecordingPresentationDTO&) const = default;
};

// Optional booleans keep all three states so that a request is written back
// exactly as it came; the rules read an absent one as false.
struct RecordingSettingsDTO {
  std::optional<RecordingPresentationDTO> presentation;
  bool microphone = false;
  std::optional<std::string> microphone_device_id;
  bool system_audio = false;
  bool camera = false;
  std::optional<std::string> camera_device_id;
  std::optional<bool> camera_preview_mirrored;
  std::optional<bool> camera_output_mirrored;
  CameraPosition camera_position = CameraPosition::bottomRight;
  std::optional<bool> cursor_follow;
  bool shows_cursor = true;
  bool show_mouse_clicks = false;
  std::optional<bool> record_keyboard_shortcuts;
  std::int64_t frame_rate = 30;
  RecordingQuality quality = RecordingQuality::high;
  RecordingOutputScale output_scale = RecordingOutputScale::original;
  std::optional<RecordingCodec> codec;

  RecordingCodec effective_codec() const { return codec.value_or(RecordingCodec::h264); }
  bool records_cursor_events() const { return shows_cursor || cursor_follow.value_or(false); }
  bool records_click_events() const { return show_mouse_clicks || cursor_follow.value_or(false); }
  bool records_interaction_events() const {
    return shows_cursor || cursor_follow.value_or(false) || show_mouse_clicks || record_keyboard_shortcuts.value_or(false);
  }

  Json to_json() const;
  static core::json::Result<RecordingSettingsDTO> from_json(const Json& value, std::string_view path);
  bool operator==(const RecordingSettingsDTO&) const = default;
};

struct RecordingRequestDTO {
  std::string session_id;
  models::CaptureKind kind = models::CaptureKind::region;
  std::string display_id;
  std::optional<std::string> window_id;
  models::Rect rect_points;
  std::string output_directory;
  RecordingSettingsDTO settings;

  Json to_json() const;
  static core::json::Result<RecordingRequestDTO> from_json(const Json& value, std::string_view path);
  bool operator==(const RecordingRequestDTO&) const = default;
};

struct ValidatedRecordingRequest {
  RecordingRequestDTO request;
  models::DisplayInfo display;
  std::optional<models::WindowInfo> window;
  // Relative to the captured source: the display, or the window.
  models::Rect source_rect_points;

  bool operator==(const ValidatedRecordingRequest&) const = default;
};

// Session id, geometry, frame rate, presentation, output directory, display,
// then the kind's own rule; the first failure decides.
std::expected<ValidatedRecordingRequest, protocol::RecordingRequestError> validated(
    const RecordingRequestDTO& request, std::span<const models::DisplayInfo> displays,
    std::span<const models::WindowInfo> windows);

}  // namespace velmora::native::recording
