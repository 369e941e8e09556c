/*
 * Converts application settings between JSON and AppSettings, and checks and normalizes them.
 * Reading covers the form of the document and the words it uses; limits, shortcuts, presets and
 * the save folder are checked only by validate. Settings that were merely read may therefore still
 * be invalid. canonicalized runs validate, rewrites the values that have several spellings and
 * runs validate again, while write_app_settings only encodes what it is given. Both validate and
 * canonicalized look at the file system, so their answer can change while the settings stay the
 * same.
 */
#include "settings/app_settings.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "settings/accelerator.h"
#include "settings/file_name_pattern.h"
#include "core/unicode_text.h"

namespace velmora::settings {

namespace {

// The position of a rule is the index that from_json switches on. Inserting or moving an entry
// shifts the cases after it, and the array size has to follow.
constexpr std::array<MemberRule, 21> kRules{{
    {"schemaVersion"},
    {"screenshotFormat"},
    {"screenshotCompletionAction", WhenAbsent::allowed, WhenAbsent::allowed},
    {"dimensionUnit", WhenAbsent::allowed, WhenAbsent::allowed},
    {"dragSelectionMode", WhenAbsent::allowed, WhenAbsent::allowed},
    {"videoFormat"},
    // The array form has no way to say "absent" short of null, so it needs the value.
    {"defaultSaveDirectory", WhenAbsent::allowed, WhenAbsent::refused},
    {"fileNamePattern"},
    {"shortcuts"},
    {"capturePresets", WhenAbsent::allowed, WhenAbsent::allowed},
    {"screenshotBackground", WhenAbsent::allowed, WhenAbsent::allowed},
    {"recording"},
    {"recordingBackground", WhenAbsent::allowed, WhenAbsent::allowed},
    {"recordingPresets", WhenAbsent::allowed, WhenAbsent::allowed},
    {"activeRecordingPresetId", WhenAbsent::allowed, WhenAbsent::allowed},
    {"completionBehavior"},
    {"retentionDays"},
    {"launchAtLogin"},
    {"automaticallyCheckForUpdates"},
    {"language"},
    {"theme"},
}};

constexpr std::size_t kMaxCapturePresets = 32;
// Compared with the length of the written JSON text of all presets together, not with each preset.
constexpr std::size_t kMaxCapturePresetBytes = 262'144;

Result<RetentionDays> read_retention_days(const Json& value, std::string_view path) {
  auto days = read_value<std::uint16_t>(value, path);
  if (!days) return std::unexpected(days.error());
  // The cast is reached only for the listed periods. A number such as 14 reads well as an integer
  // but is refused here with the member's path.
  switch (*days) {
    case 0:
    case 7:
    case 30:
    case 90:
    case 365:
      return static_cast<RetentionDays>(*days);
    default:
      return std::unexpected(reading_error(JsonErrorCode::invalid_value, path, "unsupported retention period"));
  }
}

Result<std::optional<ScreenshotCompletionAction>> read_completion_action(const Json& value, std::string_view path) {
  // Null is a successful read of "no action", which differs from the error returned for an unknown
  // word.
  if (value.is_null()) return std::optional<ScreenshotCompletionAction>{};
  auto action = read_enum<ScreenshotCompletionAction>(value, path, kScreenshotCompletionActionWords);
  if (!action) return std::unexpected(action.error());
  return std::optional<ScreenshotCompletionAction>{*action};
}

// Capture presets are written with object keys in byte order at every depth, so
// the same presets always give the same text whatever order the window used.
Json capture_presets_json(const std::vector<Json>& presets) {
  // Only object keys are sorted: {"b":1,"a":2} becomes {"a":2,"b":1}, while the presets keep their
  // order in the list. validate measures this same arrangement, so its size limit applies to what
  // to_json stores.
  Json out = Json::array();
  for (const Json& preset : presets) out.push_back(core::json::sorted_copy(preset));
  return out;
}

template <class T>
Json optional_text(const std::optional<T>& value) {
  // An unset value is written as null, so the key itself stays in the document.
  return value ? Json(*value) : Json(nullptr);
}

bool names_existing_folder(const std::string& path) {
  // A relative path would depend on the working directory of the process, so only absolute ones
  // count.
  if (path.empty() || path.front() != '/') return false;
  std::error_code error;
  // With the error_code overload a failed lookup, such as a missing folder or a refused
  // permission, reads as false instead of throwing.
  return std::filesystem::is_directory(std::filesystem::path(path), error);
}

}  // namespace

Result<AppSettings> AppSettings::from_json(const Json& value, std::string_view path) {
  AppSettings s;
  // The callback fills `s` member by member and passes on a reading error together with its path.
  // `s` starts from its default values, so a member that may be left out keeps its default unless
  // it is reset below.
  auto present = read_members(value, path, kRules, [&](std::size_t index, const Json& member,
                                                       const std::string& at) -> Result<void> {
    switch (index) {
      case 0: return assign(s.schema_version, read_value<std::uint32_t>(member, at));
      case 1: return assign(s.screenshot_format, read_enum<ScreenshotFormat>(member, at, kScreenshotFormatWords));
      case 2: return assign(s.screenshot_completion_action, read_completion_action(member, at));
      case 3: return assign(s.dimension_unit, read_enum<DimensionUnit>(member, at, kDimensionUnitWords));
      case 4:
        return assign(s.drag_selection_mode, read_enum<DragSelectionMode>(member, at, kDragSelectionModeWords));
      case 5: return assign(s.video_format, read_enum<VideoFormat>(member, at, kVideoFormatWords));
      case 6: return assign(s.default_save_directory, read_optional<std::string>(member, at));
      case 7: return assign(s.file_name_pattern, read_value<std::string>(member, at));
      case 8: return assign(s.shortcuts, read_value<ShortcutSettings>(member, at));
      case 9: return assign(s.capture_presets, read_value<std::vector<Json>>(member, at));
      case 10: return assign(s.screenshot_background, read_value<BackgroundAppearanceSettings>(member, at));
      case 11: return assign(s.recording, read_value<DefaultRecordingSettings>(member, at));
      case 12: return assign(s.recording_background, read_value<BackgroundAppearanceSettings>(member, at));
      case 13: return assign(s.recording_presets, read_value<std::vector<RecordingPreset>>(member, at));
      case 14: return assign(s.active_recording_preset_id, read_optional<std::string>(member, at));
      case 15:
        return assign(s.completion_behavior, read_enum<CompletionBehavior>(member, at, kCompletionBehaviorWords));
      case 16: return assign(s.retention_days, read_retention_days(member, at));
      case 17: return assign(s.launch_at_login, read_value<bool>(member, at));
      case 18: return assign(s.automatically_check_for_updates, read_value<bool>(member, at));
      case 19: return assign(s.language, read_enum<Language>(member, at, kLanguageWords));
      // Stands for index 20, the theme. A rule added after it would also land here until it gets
      // its own case.
      default: return assign(s.theme, read_enum<Theme>(member, at, kThemeWords));
    }
  });
  if (!present) return std::unexpected(present.error());
  // A key left out reads as "absent", not as the default document's value.
  if (!(*present)[2]) s.screenshot_completion_action.reset();
  return s;
}

Result<AppSettings> AppSettings::from_json_text(std::string_view text) {
  auto parsed = core::json::parse_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  return from_json(*parsed, "");
}

Result<Json> AppSettings::to_json() const {
  // A Unix path may hold any bytes, but JSON text has to be valid UTF-8. The path is checked
  // before anything is built, so no partial document is returned.
  if (default_save_directory && !core::unicode_text::is_valid_utf8(*default_save_directory)) {
    return std::unexpected(reading_error(JsonErrorCode::invalid_value, "defaultSaveDirectory",
                                         "path contains invalid UTF-8 characters"));
  }
  Json out = Json::object();
  out["schemaVersion"] = schema_version;
  out["screenshotFormat"] = std::string(word_of(screenshot_format, kScreenshotFormatWords));
  // Unlike the save folder and the active preset id, which are written as null, an unset action
  // leaves its key out. from_json reads both a missing key and null back as unset.
  if (screenshot_completion_action) {
    out["screenshotCompletionAction"] =
        std::string(word_of(*screenshot_completion_action, kScreenshotCompletionActionWords));
  }
  out["dimensionUnit"] = std::string(word_of(dimension_unit, kDimensionUnitWords));
  out["dragSelectionMode"] = std::string(word_of(drag_selection_mode, kDragSelectionModeWords));
  out["videoFormat"] = std::string(word_of(video_format, kVideoFormatWords));
  out["defaultSaveDirectory"] = optional_text(default_save_directory);
  out["fileNamePattern"] = file_name_pattern;
  out["shortcuts"] = shortcuts.to_json();
  out["capturePresets"] = capture_presets_json(capture_presets);
  out["screenshotBackground"] = screenshot_background.to_json();
  out["recording"] = recording.to_json();
  out["recordingBackground"] = recording_background.to_json();
  Json presets = Json::array();
  for (const RecordingPreset& preset : recording_presets) presets.push_back(preset.to_json());
  out["recordingPresets"] = std::move(presets);
  out["activeRecordingPresetId"] = optional_text(active_recording_preset_id);
  out["completionBehavior"] = std::string(word_of(completion_behavior, kCompletionBehaviorWords));
  // Written as the plain number of days, the form that read_retention_days accepts.
  out["retentionDays"] = static_cast<std::uint16_t>(retention_days);
  out["launchAtLogin"] = launch_at_login;
  out["automaticallyCheckForUpdates"] = automatically_check_for_updates;
  out["language"] = std::string(word_of(language, kLanguageWords));
  out["theme"] = std::string(word_of(theme, kThemeWords));
  return out;
}

std::expected<std::string, SettingsError> write_app_settings(const AppSettings& settings) {
  auto json = settings.to_json();
  // The reason and path of the failure are dropped here; callers learn only that the settings
  // could not be encoded.
  if (!json) return std::unexpected(SettingsError::Encoding);
  auto text = core::json::write(*json);
  if (!text) return std::unexpected(SettingsError::Encoding);
  return std::move(*text);
}

std::expected<std::vector<ShortcutEntry>, SettingsError> normalized_shortcut_entries(const AppSettings& settings) {
  return normalized_shortcut_entries(settings.shortcuts);
}

// The first failed check decides the error. File name pattern, shortcuts and save folder report
// errors of their own, the rest InvalidSettings. The folder comes last, so the disk is touched
// only once everything else has passed.
std::expected<void, SettingsError> validate(const AppSettings& s) {
  const auto invalid = std::unexpected(SettingsError::InvalidSettings);
  if (s.schema_version != 1) return invalid;
  if (!s.recording.validate()) return invalid;
  if (!s.screenshot_background.validate()) return invalid;
  // Both backgrounds share one type, so the rule that a recording cannot have a transparent one is
  // kept here.
  if (s.recording_background.kind == BackgroundKind::transparent) return invalid;
  if (!s.recording_background.validate()) return invalid;
  if (!is_valid_file_name_pattern(s.file_name_pattern)) return std::unexpected(SettingsError::InvalidFileNamePattern);
  if (auto entries = normalized_shortcut_entries(s); !entries) return std::unexpected(entries.error());
  // The count is tested first: 32 presets pass, and with 33 no text is built at all.
  if (s.capture_presets.size() > kMaxCapturePresets) return invalid;
  auto presets_text = core::json::write(capture_presets_json(s.capture_presets));
  if (!presets_text || presets_text->size() > kMaxCapturePresetBytes) return invalid;
  if (auto presets = validate_presets(s.recording_presets, s.active_recording_preset_id); !presets) return invalid;
  if (s.default_save_directory && !names_existing_folder(*s.default_save_directory)) {
    return std::unexpected(SettingsError::InvalidSaveDirectory);
  }
  return {};
}

// Works on its own copy and returns it only when every step has succeeded, so a failure leaves the
// caller's settings as they were.
std::expected<AppSettings, SettingsError> canonicalized(AppSettings s) {
  // Checking first means that the steps below start from an absolute path to a folder that existed
  // and from shortcuts that were accepted.
  if (auto valid = validate(s); !valid) return std::unexpected(valid.error());
  // For a transparent background the radius and the shadow are cleared, so settings that differ
  // only in these two values come out the same.
  if (s.screenshot_background.kind == BackgroundKind::transparent) {
    s.screenshot_background.corner_radius = BackgroundSpacing::none;
    s.screenshot_background.shadow = false;
  }
  if (s.default_save_directory) {
    std::error_code error;
    // Resolves symbolic links and ".." parts, so "/data/a/../shots" becomes "/data/shots" if no
    // links are involved. The path has to exist, and the folder may have gone since the first
    // check, hence the error of its own.
    auto resolved = std::filesystem::canonical(std::filesystem::path(*s.default_save_directory), error);
    if (error) return std::unexpected(SettingsError::InvalidSaveDirectory);
    s.default_save_directory = resolved.string();
  }
  for (auto& accelerator : s.shortcuts.accelerators) {
    // A shortcut that is not set stays unset; the others get their fixed spelling, so
    // "ctrl+shift+a" becomes "Control+Shift+A".
    if (!accelerator) continue;
    auto canonical = validate_shortcut(*accelerator);
    if (!canonical) return std::unexpected(canonical.error());
    accelerator = std::move(*canonical);
  }
  // The values were rewritten after the first check, so the result is checked once more in the
  // form that is returned.
  if (auto valid = validate(s); !valid) return std::unexpected(valid.error());
  return s;
}

}  // namespace velmora::settings
