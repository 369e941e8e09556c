#pragma once
// The status-bar menu as data: its 18 entries, the shortcut shown beside a
// label, the recording items for a phase, and the titles open windows take in
// a new language. Pure: the tray controller applies them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recording/types/snapshot.h"
#include "settings/app_settings.h"
#include "shell/native_texts.h"
#include "shell/tray.h"

namespace velmora::lifecycle::tray {

// The ids of the chosen items, as the menu-event handler compares them.
namespace tray_id {
inline constexpr std::string_view screenshot = "screenshot";
inline constexpr std::string_view capture_text = "capture-text";
inline constexpr std::string_view recording = "recording";
inline constexpr std::string_view toggle_recording_controls = "toggle-recording-controls";
inline constexpr std::string_view pause_recording = "pause-recording";
inline constexpr std::string_view stop_recording = "stop-recording";
inline constexpr std::string_view cancel_recording = "cancel-recording";
inline constexpr std::string_view history = "history";
inline constexpr std::string_view history_quick = "history-quick";
inline constexpr std::string_view hide_pins = "hide-pins";
inline constexpr std::string_view restore_pins = "restore-pins";
inline constexpr std::string_view settings = "settings";
inline constexpr std::string_view permission = "permission";
inline constexpr std::string_view quit = "quit";
}  // namespace tray_id

inline constexpr std::size_t kTrayEntryCount = 18;
// Where the Recent Items submenu stands among the entries.
inline constexpr std::size_t kRecentItemsPosition = 11;

// "Label" + three spaces + the modifier symbols in written order + the key,
// or the bare label for a missing, blank or malformed shortcut.
std::string tray_label_with_shortcut(std::string_view label, const std::optional<std::string>& shortcut);

struct RecordingMenuState {
  std::string_view pause_label;
  std::string_view toggle_label;
  bool toggle_enabled = false;
  bool pause_enabled = false;
  bool stop_enabled = false;
  bool cancel_enabled = false;
  bool recording_active = false;

  bool operator==(const RecordingMenuState&) const = default;
};

RecordingMenuState recording_menu_state(std::optional<recording::types::RecordingPhase> phase, bool controls_visible,
                                        const shell::TrayStrings& strings);

// The entries with every label for `settings`, the recording items for
// `recording`, and `recent` as the submenu.
std::vector<shell::TrayMenuItem> tray_entries(const settings::AppSettings& settings, const RecordingMenuState& recording,
                                              shell::TrayMenuItem recent);

// The recording items' texts and states in `entries`.
void apply_recording_state(std::vector<shell::TrayMenuItem>& entries, const RecordingMenuState& recording,
                           const std::optional<std::string>& pause_shortcut);

// The new title of an open window, none for a window that keeps its own.
std::optional<std::string> retitled_window(std::string_view label, const shell::TrayStrings& strings,
                                           std::optional<recording::types::RecordingPhase> phase);

}  // namespace velmora::lifecycle::tray
