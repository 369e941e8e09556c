/*
 * Reads, writes and checks the recording setup and its presets. Each from_json passes a rule table
 * and a lambda to read_members, and the lambda's switch turns the rule index into a field. Reading
 * settles shape and types only; limits and allowed words are checked in validate and
 * validate_presets, which from_json does not call, so a record that was read may still be invalid.
 * validate_presets runs validate on each preset's settings and adds the rules that span the whole
 * list.
 */
#include "settings/recording_defaults.h"

#include <array>
#include <set>

#include "core/unicode_text.h"

namespace velmora::settings {

namespace {

// A rule's place here is also its place in the array form and its case number in
// DefaultRecordingSettings::from_json, so the table and that switch must change together. A rule
// with only a key refuses absence in both forms. As countdownSeconds comes last and is required,
// an array must hold all 18 values; leaving out an optional member works only in the object form.
constexpr std::array<MemberRule, 18> kRecordingRules{{
    {"presentation", WhenAbsent::allowed, WhenAbsent::allowed},
    {"frameRate"},
    {"quality"},
    {"codec", WhenAbsent::allowed, WhenAbsent::allowed},
    {"microphone"},
    {"microphoneDeviceId", WhenAbsent::allowed, WhenAbsent::allowed},
    {"systemAudio"},
    {"camera"},
    {"cameraDeviceId", WhenAbsent::allowed, WhenAbsent::allowed},
    {"cameraPreviewMirrored", WhenAbsent::allowed, WhenAbsent::allowed},
    {"cameraOutputMirrored", WhenAbsent::allowed, WhenAbsent::allowed},
    {"cameraPosition", WhenAbsent::allowed, WhenAbsent::allowed},
    {"outputScale", WhenAbsent::allowed, WhenAbsent::allowed},
    {"showsCursor"},
    {"showMouseClicks"},
    {"recordKeyboardShortcuts", WhenAbsent::allowed, WhenAbsent::allowed},
    {"cursorFollow", WhenAbsent::allowed, WhenAbsent::allowed},
    {"countdownSeconds"},
}};

constexpr std::array<MemberRule, 3> kPresetRules{{{"id"}, {"name"}, {"settings"}}};

constexpr std::size_t kMaxPresets = 16;
constexpr std::size_t kMaxPresetNameCharacters = 64;
// Counted in bytes, while the limit on preset names counts Unicode scalars.
constexpr std::size_t kMaxDeviceIdBytes = 1024;

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (word == w) return true;
  }
  return false;
}

// No id is valid, an empty one is not. Trimming only shortens the text, so equal sizes mean no
// white space at either end: " mic" trims from 4 bytes to 3 and is refused.
bool is_valid_device_id(const std::optional<std::string>& id) {
  if (!id) return true;
  const std::string_view trimmed = core::unicode_text::trim_white_space(*id);
  return !trimmed.empty() && trimmed.size() == id->size() && id->size() <= kMaxDeviceIdBytes;
}

bool is_valid_preset_name(std::string_view name) {
  const std::string_view trimmed = core::unicode_text::trim_white_space(name);
  if (trimmed.empty() || trimmed.size() != name.size()) return false;
  // A name of 64 two-byte letters takes 128 bytes and still passes. If no count comes back, the
  // name is refused.
  const auto characters = core::unicode_text::scalar_count(name);
  return characters && *characters <= kMaxPresetNameCharacters;
}

// True for empty text, so callers settle the length first.
bool is_hex_run(std::string_view text) {
  for (char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

bool is_hyphenated_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    // Refuses both a hyphen out of place and another character where one belongs. The 36 places
    // are 32 digits in groups of 8, 4, 4, 4 and 12, with hyphens between them.
    if (hyphen_place != (text[i] == '-')) return false;
    if (!hyphen_place && !is_hex_run(text.substr(i, 1))) return false;
  }
  return true;
}

}  // namespace

// These defaults must stay among the words validate accepts, or a setup nobody has changed would
// fail.
std::string default_recording_codec() { return "h264"; }
std::string default_camera_position() { return "bottomRight"; }
std::string default_output_scale() { return "original"; }

std::expected<void, SettingsError> DefaultRecordingSettings::validate() const {
  const auto invalid = std::unexpected(SettingsError::InvalidSettings);
  if (frame_rate != 15 && frame_rate != 30 && frame_rate != 60) return invalid;
  if (presentation) {
    const auto scale = presentation->cursor_scale;
    if (scale != 100 && scale != 150 && scale != 200) return invalid;
    if (const auto& placement = presentation->camera_placement) {
      // Both coordinates are unsigned, so only the upper end needs a check: 10000 passes, 10001
      // does not.
      if (placement->x > 10000 || placement->y > 10000) return invalid;
    }
  }
  if (!is_one_of(quality, {"high", "standard"})) return invalid;
  if (!is_one_of(codec, {"h264", "hevc"})) return invalid;
  if (!is_one_of(camera_position, {"topLeft", "topRight", "bottomLeft", "bottomRight"})) return invalid;
  if (!is_one_of(output_scale, {"720p", "1080p", "original"})) return invalid;
  if (countdown_seconds != 0 && countdown_seconds != 3) return invalid;
  // Device ids are checked even when the microphone or camera is switched off.
  if (!is_valid_device_id(microphone_device_id)) return invalid;
  if (!is_valid_device_id(camera_device_id)) return invalid;
  return {};
}

Result<DefaultRecordingSettings> DefaultRecordingSettings::from_json(const Json& value, std::string_view path) {
  // Starts from the struct's defaults, so an optional key that is absent keeps its default: an
  // object without "codec" reads as "h264". After an error the half-filled record is dropped.
  DefaultRecordingSettings r;
  auto present = read_members(value, path, kRecordingRules, [&](std::size_t index, const Json& member,
                                                                const std::string& at) -> Result<void> {
    switch (index) {
      case 0: return assign(r.presentation, read_optional<RecordingPresentation>(member, at));
      case 1: return assign(r.frame_rate, read_value<std::uint16_t>(member, at));
      case 2: return assign(r.quality, read_value<std::string>(member, at));
      case 3: return assign(r.codec, read_value<std::string>(member, at));
      case 4: return assign(r.microphone, read_value<bool>(member, at));
      case 5: return assign(r.microphone_device_id, read_optional<std::string>(member, at));
      case 6: return assign(r.system_audio, read_value<bool>(member, at));
      case 7: return assign(r.camera, read_value<bool>(member, at));
      case 8: return assign(r.camera_device_id, read_optional<std::string>(member, at));
      case 9: return assign(r.camera_preview_mirrored, read_value<bool>(member, at));
      case 10: return assign(r.camera_output_mirrored, read_value<bool>(member, at));
      case 11: return assign(r.camera_position, read_value<std::string>(member, at));
      case 12: return assign(r.output_scale, read_value<std::string>(member, at));
      case 13: return assign(r.shows_cursor, read_value<bool>(member, at));
      case 14: return assign(r.show_mouse_clicks, read_value<bool>(member, at));
      case 15: return assign(r.record_keyboard_shortcuts, read_value<bool>(member, at));
      case 16: return assign(r.cursor_follow, read_value<bool>(member, at));
      default: return assign(r.countdown_seconds, read_value<std::uint8_t>(member, at));
    }
  });
  if (!present) return std::unexpected(present.error());
  return r;
}

// An absent presentation is left out, while an absent device id is written as null; from_json
// reads either form back as absent. Nothing is validated on the way out.
Json DefaultRecordingSettings::to_json() const {
  Json out = Json::object();
  if (presentation) out["presentation"] = presentation->to_json();
  out["frameRate"] = frame_rate;
  out["quality"] = quality;
  out["codec"] = codec;
  out["microphone"] = microphone;
  out["microphoneDeviceId"] = microphone_device_id ? Json(*microphone_device_id) : Json(nullptr);
  out["systemAudio"] = system_audio;
  out["camera"] = camera;
  out["cameraDeviceId"] = camera_device_id ? Json(*camera_device_id) : Json(nullptr);
  out["cameraPreviewMirrored"] = camera_preview_mirrored;
  out["cameraOutputMirrored"] = camera_output_mirrored;
  out["cameraPosition"] = camera_position;
  out["outputScale"] = output_scale;
  out["showsCursor"] = shows_cursor;
  out["showMouseClicks"] = show_mouse_clicks;
  out["recordKeyboardShortcuts"] = record_keyboard_shortcuts;
  out["cursorFollow"] = cursor_follow;
  out["countdownSeconds"] = countdown_seconds;
  return out;
}

Result<RecordingPreset> RecordingPreset::from_json(const Json& value, std::string_view path) {
  // All three members are required, so the empty id and name set here never reach a caller.
  RecordingPreset p;
  auto present = read_members(value, path, kPresetRules, [&](std::size_t index, const Json& member,
                                                             const std::string& at) -> Result<void> {
    switch (index) {
      case 0: return assign(p.id, read_value<std::string>(member, at));
      case 1: return assign(p.name, read_value<std::string>(member, at));
      default: return assign(p.settings, read_value<DefaultRecordingSettings>(member, at));
    }
  });
  if (!present) return std::unexpected(present.error());
  return p;
}

Json RecordingPreset::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["name"] = name;
  out["settings"] = settings.to_json();
  return out;
}

// The length or prefix picks the form, and only that form is tried: 36 characters plus two braces
// make 38. The URN prefix must be in lower case; "URN:UUID:" falls through to the last check and
// fails on length.
bool is_uuid_text(std::string_view text) {
  if (text.size() == 32) return is_hex_run(text);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') return is_hyphenated_uuid(text.substr(1, 36));
  constexpr std::string_view kUrnPrefix = "urn:uuid:";
  if (text.starts_with(kUrnPrefix)) return is_hyphenated_uuid(text.substr(kUrnPrefix.size()));
  return is_hyphenated_uuid(text);
}

std::expected<void, SettingsError> validate_presets(const std::vector<RecordingPreset>& presets,
                                                    const std::optional<std::string>& active_preset_id) {
  const auto invalid = std::unexpected(SettingsError::InvalidSettings);
  if (presets.size() > kMaxPresets) return invalid;
  // Ids are compared as spelled: the hyphenated and braced forms of one UUID count as two ids, and
  // the active id must repeat its preset's exact text.
  std::set<std::string> seen_ids;
  for (const RecordingPreset& preset : presets) {
    if (!is_valid_preset_name(preset.name)) return invalid;
    if (!is_uuid_text(preset.id)) return invalid;
    if (!seen_ids.insert(preset.id).second) return invalid;
    if (!preset.settings.validate()) return invalid;
  }
  // Runs after the loop because it needs the full set of ids. An active id with an empty list is
  // refused; presets without an active id are fine.
  if (active_preset_id && !seen_ids.contains(*active_preset_id)) return invalid;
  return {};
}

}  // namespace velmora::settings
