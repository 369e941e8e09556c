#pragma once
// The settings document: every preference of the user in one value, stored as
// settings.json and handed whole to the settings window.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/background_appearance.h"
#include "settings/record_reader.h"
#include "settings/recording_defaults.h"
#include "settings/settings_error.h"
#include "settings/shortcut_settings.h"

namespace velmora::settings {

enum class ScreenshotFormat { png, jpeg };
inline constexpr std::array<std::string_view, 2> kScreenshotFormatWords{"png", "jpeg"};

enum class ScreenshotCompletionAction { copy, save, pin };
inline constexpr std::array<std::string_view, 3> kScreenshotCompletionActionWords{"copy", "save", "pin"};

enum class DimensionUnit { pixels, points };
inline constexpr std::array<std::string_view, 2> kDimensionUnitWords{"pixels", "points"};

enum class DragSelectionMode { pointer, elements };
inline constexpr std::array<std::string_view, 2> kDragSelectionModeWords{"pointer", "elements"};

enum class VideoFormat { mp4 };
inline constexpr std::array<std::string_view, 1> kVideoFormatWords{"mp4"};

enum class CompletionBehavior { editor, save, copy };
inline constexpr std::array<std::string_view, 3> kCompletionBehaviorWords{"editor", "save", "copy"};

enum class Language { system, en, zhCN, ja, fr, es };
inline constexpr std::array<std::string_view, 6> kLanguageWords{"system", "en", "zh-CN", "ja", "fr", "es"};

enum class Theme { system, light, dark };
inline constexpr std::array<std::string_view, 3> kThemeWords{"system", "light", "dark"};

// How long unfavourited history files are kept; forever means no clean-up.
enum class RetentionDays : std::uint16_t { forever = 0, week = 7, month = 30, quarter = 90, year = 365 };

// A default-constructed document is the default document.
struct AppSettings {
  std::uint32_t schema_version = 1;
  ScreenshotFormat screenshot_format = ScreenshotFormat::png;
  std::optional<ScreenshotCompletionAction> screenshot_completion_action = ScreenshotCompletionAction::copy;
  DimensionUnit dimension_unit = DimensionUnit::pixels;
  DragSelectionMode drag_selection_mode = DragSelectionMode::pointer;
  VideoFormat video_format = VideoFormat::mp4;
  std::optional<std::string> default_save_directory;  // a path: bytes, not necessarily UTF-8
  std::string file_name_pattern = "velmora-{yyyy}{MM}{dd}-{HH}{mm}{ss}";
  ShortcutSettings shortcuts = ShortcutSettings::defaults();
  std::vector<Json> capture_presets;  // opaque to the native side
  BackgroundAppearanceSettings screenshot_background = default_screenshot_background();
  DefaultRecordingSettings recording;
  BackgroundAppearanceSettings recording_background = default_recording_background();
  std::vector<RecordingPreset> recording_presets;
  std::optional<std::string> active_recording_preset_id;
  CompletionBehavior completion_behavior = CompletionBehavior::editor;
  RetentionDays retention_days = RetentionDays::month;
  bool launch_at_login = false;
  bool automatically_check_for_updates = true;
  Language language = Language::system;
  Theme theme = Theme::system;

  // Reading does not validate: a document that reads may still fail validate().
  static Result<AppSettings> from_json(const Json& value, std::string_view path);
  static Result<AppSettings> from_json_text(std::string_view text);

  // Fails only for text that is not UTF-8 (a save folder can be any bytes).
  Result<Json> to_json() const;

  bool operator==(const AppSettings&) const = default;
};

// The compact JSON text of settings.json and of the command replies;
// Encoding when the document cannot be written.
std::expected<std::string, SettingsError> write_app_settings(const AppSettings& settings);

// The eight rules in order; the first that fails decides the error. Looks at
// the file system only for the save folder.
std::expected<void, SettingsError> validate(const AppSettings& settings);

// The canonical document: validated, the transparent screenshot background
// without corners or shadow, the save folder resolved, the shortcuts in
// canonical form, validated again.
std::expected<AppSettings, SettingsError> canonicalized(AppSettings settings);

std::expected<std::vector<ShortcutEntry>, SettingsError> normalized_shortcut_entries(const AppSettings& settings);

}  // namespace velmora::settings
