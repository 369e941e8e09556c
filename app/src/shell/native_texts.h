#pragma once
// The language of every native text (tray menu, application menu, window titles)
// and the five-language table of the tray's texts and the window titles.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "settings/app_settings.h"

namespace velmora::shell {

// Indexes every native text table.
enum class NativeLanguage : std::size_t { en = 0, zh_cn = 1, ja = 2, fr = 3, es = 4 };

struct TrayStrings {
  std::string_view capture_screenshot;
  std::string_view capture_text;
  std::string_view record_screen;
  std::string_view pause_recording;
  std::string_view resume_recording;
  std::string_view stop_recording;
  std::string_view cancel_recording;
  std::string_view show_recording_controls;
  std::string_view hide_recording_controls;
  std::string_view history;
  std::string_view settings;
  std::string_view screen_recording_permission;
  std::string_view quit;
  std::string_view recording_tooltip;
  std::string_view history_title;
  std::string_view settings_title;
  std::string_view editor_title;
  std::string_view recording_title;
  std::string_view pin_title;
};

// The media preview window's title and its player's button.
struct PreviewStrings {
  std::string_view title;
  std::string_view play;
  std::string_view pause;
};

// The system's preferred language: the first of LANGUAGE, LC_ALL, LC_MESSAGES
// and LANG that is set, valid UTF-8 and not empty. Read afresh on every call, so
// a changed environment shows at the next title or menu.
std::optional<std::string> system_language_hint();

// A fixed language wins; "system" takes the first two bytes of the lower-cased
// hint ("zh", "ja", "fr", "es"), and anything else is English.
NativeLanguage native_language_for(settings::Language setting, std::optional<std::string_view> hint);
NativeLanguage native_language(settings::Language setting);

const TrayStrings& tray_strings(settings::Language setting);
const TrayStrings& tray_strings_for(NativeLanguage language);
std::string_view quick_history_label(settings::Language setting);
const PreviewStrings& preview_strings(settings::Language setting);
std::string_view hide_pins_label(NativeLanguage language);
std::string_view restore_pins_label(NativeLanguage language);
// What a global shortcut's action does, as the desktop lists it.
std::string_view shortcut_description(NativeLanguage language, settings::ShortcutAction action);

}  // namespace velmora::shell
