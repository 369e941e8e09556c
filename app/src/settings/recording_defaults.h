#pragma once
// The recording setup a new recording starts from, and named presets of it.
// The four word-valued settings are kept as text: reading takes any string and
// validation decides, so a window can hand back whatever it was given.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/record_reader.h"
#include "settings/recording_presentation.h"
#include "settings/settings_error.h"

namespace velmora::settings {

std::string default_recording_codec();
std::string default_camera_position();
std::string default_output_scale();

struct DefaultRecordingSettings {
  std::optional<RecordingPresentation> presentation;
  std::uint16_t frame_rate = 30;
  std::string quality = "high";
  std::string codec = default_recording_codec();
  bool microphone = false;
  std::optional<std::string> microphone_device_id;
  bool system_audio = true;
  bool camera = false;
  std::optional<std::string> camera_device_id;
  bool camera_preview_mirrored = true;
  bool camera_output_mirrored = true;
  std::string camera_position = default_camera_position();
  std::string output_scale = default_output_scale();
  bool shows_cursor = true;
  bool show_mouse_clicks = false;
  bool record_keyboard_shortcuts = false;
  bool cursor_follow = false;
  std::uint8_t countdown_seconds = 3;

  // The nine checks in order; InvalidSettings for the first that fails.
  std::expected<void, SettingsError> validate() const;

  static Result<DefaultRecordingSettings> from_json(const Json& value, std::string_view path);
  Json to_json() const;
  bool operator==(const DefaultRecordingSettings&) const = default;
};

struct RecordingPreset {
  std::string id;  // any UUID text form; compared as text
  std::string name;
  DefaultRecordingSettings settings;

  static Result<RecordingPreset> from_json(const Json& value, std::string_view path);
  Json to_json() const;
  bool operator==(const RecordingPreset&) const = default;
};

// Simple (32 digits), hyphenated, braced and URN forms, digits in either case.
bool is_uuid_text(std::string_view text);

// The preset list rules: at most 16 presets, each with a valid name, a UUID id
// not used earlier and valid settings, and an active id (if any) that names one.
std::expected<void, SettingsError> validate_presets(const std::vector<RecordingPreset>& presets,
                                                    const std::optional<std::string>& active_preset_id);

}  // namespace velmora::settings
