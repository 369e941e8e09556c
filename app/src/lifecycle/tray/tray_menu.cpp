/*
 * Turns settings, a recording phase and a language's strings into menu entries and window titles,
 * keeping nothing between calls. The phase first becomes a set of labels and flags; building the
 * menu lays out the entries with two labels left blank and then applies that set to them. The same
 * applying step also works on a list built earlier, since it finds entries by id. The label set
 * only views the language strings, so those must outlive it.
 */
#include "lifecycle/tray/tray_menu.h"

#include <glib.h>

namespace velmora::lifecycle::tray {

namespace {

using recording::types::RecordingPhase;
using settings::ShortcutAction;
using shell::NativeLanguage;
using shell::TrayStrings;

// Works on a copy because GLib's validation with length -1 needs a terminating zero, which a view
// does not promise. Text that is not valid UTF-8 comes back untrimmed, as stepping through it by
// character would be unreliable.
std::string trim_unicode(std::string_view text) {
  gchar* copy = g_strndup(text.data(), text.size());
  std::string out;
  if (g_utf8_validate(copy, -1, nullptr)) {
    const gchar* start = copy;
    while (*start != '\0' && g_unichar_isspace(g_utf8_get_char(start))) start = g_utf8_next_char(start);
    const gchar* end = start + std::char_traits<char>::length(start);
    const gchar* last_kept = start;
    // The end moves past each character that is not a space, so inner spaces stay and trailing
    // ones fall away: " a b " gives "a b". Text of spaces alone leaves both ends equal and gives
    // an empty string.
    for (const gchar* p = start; p < end; p = g_utf8_next_char(p)) {
      if (!g_unichar_isspace(g_utf8_get_char(p))) last_kept = g_utf8_next_char(p);
    }
    out.assign(start, last_kept);
  } else {
    out = std::string(text);
  }
  g_free(copy);
  return out;
}

// Changes A to Z only, so the bytes of multi-byte UTF-8 characters pass through intact.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The reference points into `settings` and is good only as long as that object.
const std::optional<std::string>& shortcut(const settings::AppSettings& settings, ShortcutAction action) {
  return settings.shortcuts[action];
}

shell::TrayMenuItem item(std::string_view id, std::string label, bool enabled = true) {
  return shell::TrayMenuItem{std::string(id), std::move(label), enabled, {}};
}

shell::TrayMenuItem separator() { return shell::TrayMenuItem{}; }

// Searches the top level only, not submenus. The pointer holds until the vector is changed in size
// or destroyed.
shell::TrayMenuItem* find(std::vector<shell::TrayMenuItem>& entries, std::string_view id) {
  for (auto& entry : entries) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

}  // namespace

// Splits the shortcut at each plus sign and collects modifiers and keys apart, so modifiers come
// first even when written last. "Shift+Command+S" appends three spaces, the shift and command
// symbols, then "S". Names are matched without regard to ASCII case; an unknown word such as "F5"
// is shown as typed.
std::string tray_label_with_shortcut(std::string_view label, const std::optional<std::string>& shortcut) {
  if (!shortcut) return std::string(label);
  const std::string text = trim_unicode(*shortcut);
  if (text.empty()) return std::string(label);
  std::string modifiers;
  std::string keys;
  std::size_t start = 0;
  for (;;) {
    std::size_t plus = text.find('+', start);
    std::string token = trim_unicode(std::string_view(text).substr(start, plus == std::string::npos ? plus : plus - start));
    // An empty part means a doubled, leading or trailing plus, as in "Command+"; the whole
    // shortcut is then dropped rather than shown in part.
    if (token.empty()) return std::string(label);
    const std::string word = ascii_lower(token);
    if (word == "command") modifiers += "\u2318";
    else if (word == "control") modifiers += "\u2303";
    else if (word == "alt") modifiers += "\u2325";
    else if (word == "shift") modifiers += "\u21e7";
    else if (word == "up") keys += "\u2191";
    else if (word == "down") keys += "\u2193";
    else if (word == "left") keys += "\u2190";
    else if (word == "right") keys += "\u2192";
    else if (word == "enter") keys += "\u21a9";
    else if (word == "escape") keys += "\u238b";
    else keys += token;
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  // Modifiers without a key, such as "Command+Shift", are no usable shortcut.
  if (keys.empty()) return std::string(label);
  return std::string(label) + "   " + modifiers + keys;
}

RecordingMenuState recording_menu_state(std::optional<RecordingPhase> phase, bool controls_visible,
                                        const TrayStrings& strings) {
  RecordingMenuState state{strings.pause_recording, strings.show_recording_controls};
  // Without a phase, or with a settled one, the resting labels stay and every flag keeps its false
  // default, even if the controls are reported visible.
  if (!phase || recording::types::is_settled(*phase)) return state;
  state.toggle_label = controls_visible ? strings.hide_recording_controls : strings.show_recording_controls;
  state.toggle_enabled = true;
  state.recording_active = true;
  // An unsettled phase other than these two allows only the toggle. Paused with visible controls,
  // for example, enables all four items, with the resume and hide labels.
  if (*phase == RecordingPhase::recording || *phase == RecordingPhase::paused) {
    state.pause_enabled = state.stop_enabled = state.cancel_enabled = true;
  }
  if (*phase == RecordingPhase::paused) state.pause_label = strings.resume_recording;
  return state;
}

std::vector<shell::TrayMenuItem> tray_entries(const settings::AppSettings& settings, const RecordingMenuState& recording,
                                              shell::TrayMenuItem recent) {
  const TrayStrings& text = shell::tray_strings(settings.language);
  const NativeLanguage language = shell::native_language(settings.language);
  // The order is a contract: `recent` must land at index 11, which kRecentItemsPosition names, and
  // the total must match kTrayEntryCount. An entry added or removed here means changing those
  // constants too.
  std::vector<shell::TrayMenuItem> entries{
      item(tray_id::screenshot, tray_label_with_shortcut(text.capture_screenshot, shortcut(settings, ShortcutAction::capture))),
      item(tray_id::capture_text,
           tray_label_with_shortcut(text.capture_text, shortcut(settings, ShortcutAction::captureText))),
      item(tray_id::recording, tray_label_with_shortcut(text.record_screen, shortcut(settings, ShortcutAction::record))),
      separator(),
      item(tray_id::toggle_recording_controls, ""),
      item(tray_id::pause_recording, ""),
      item(tray_id::stop_recording,
           tray_label_with_shortcut(text.stop_recording, shortcut(settings, ShortcutAction::stopRecording))),
      item(tray_id::cancel_recording, std::string(text.cancel_recording)),
      separator(),
      item(tray_id::history, std::string(text.history)),
      item(tray_id::history_quick, tray_label_with_shortcut(shell::quick_history_label(settings.language),
                                                            shortcut(settings, ShortcutAction::openHistory))),
      std::move(recent),
      item(tray_id::hide_pins, std::string(hide_pins_label(language))),
      item(tray_id::restore_pins, std::string(restore_pins_label(language))),
      item(tray_id::settings, std::string(text.settings)),
      separator(),
      item(tray_id::permission, std::string(text.screen_recording_permission)),
      item(tray_id::quit, std::string(text.quit)),
  };
  // Fills in the two blank labels and sets the enabled flags, which item() left true for the
  // recording entries.
  apply_recording_state(entries, recording, shortcut(settings, ShortcutAction::pauseResumeRecording));
  return entries;
}

// Safe to repeat on the same list, because labels are replaced rather than appended to. An id that
// is absent is skipped. Stop and cancel only switch their enabled state, since their texts do not
// depend on the phase.
void apply_recording_state(std::vector<shell::TrayMenuItem>& entries, const RecordingMenuState& recording,
                           const std::optional<std::string>& pause_shortcut) {
  if (auto* toggle = find(entries, tray_id::toggle_recording_controls)) {
    toggle->label = std::string(recording.toggle_label);
    toggle->enabled = recording.toggle_enabled;
  }
  if (auto* pause = find(entries, tray_id::pause_recording)) {
    // The pause label is rebuilt with its shortcut each time, because the text alternates between
    // pause and resume.
    pause->label = tray_label_with_shortcut(recording.pause_label, pause_shortcut);
    pause->enabled = recording.pause_enabled;
  }
  if (auto* stop = find(entries, tray_id::stop_recording)) stop->enabled = recording.stop_enabled;
  if (auto* cancel = find(entries, tray_id::cancel_recording)) cancel->enabled = recording.cancel_enabled;
}

// Exact names are compared before prefixes, so "history-editor-3" is not taken for "history" and
// gets the editor title.
std::optional<std::string> retitled_window(std::string_view label, const TrayStrings& strings,
                                           std::optional<RecordingPhase> phase) {
  if (label == "history" || label == "history-quick") return std::string(strings.history_title);
  if (label == "settings") return std::string(strings.settings_title);
  if (label == "recording-control") {
    // A completed recording turns this window into the editor; a missing phase compares unequal
    // and gives the recording title.
    return std::string(phase == RecordingPhase::completed ? strings.editor_title : strings.recording_title);
  }
  if (label.starts_with("history-editor-")) return std::string(strings.editor_title);
  if (label.starts_with("pin-")) return std::string(strings.pin_title);
  return std::nullopt;
}

}  // namespace velmora::lifecycle::tray
