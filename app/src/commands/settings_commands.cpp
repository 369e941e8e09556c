// Commands of settings, permissions, updates and the application shell.

#include <filesystem>

#include "bridge/module_documents.h"
#include "bridge/window_services.h"
#include "commands/catalogs.h"
#include "commands/metric_commands.h"
#include "lifecycle/automation/automation.h"
#include "lifecycle/lifecycle_commands.h"
#include "lifecycle/support/feedback_email.h"
#include "settings/permissions/permission_commands.h"
#include "settings/settings_commands.h"

namespace velmora::commands {

namespace {

using Json = core::json::Json;
using Path = std::filesystem::path;
using S = std::string;
using SettingsAnswer = std::expected<Json, settings::CommandError>;

// Reading and saving both answer with this one error when the state gives no settings context, so
// the page sees the same `StateUnavailable` either way.
SettingsAnswer settings_unavailable() {
  return std::unexpected(settings::to_command_error(settings::SettingsError::StateUnavailable));
}

// Asks for a context on every call, so the answer goes by the `shortcuts_ready` of that moment.
// Whatever the settings function answers, success or error, passes on unchanged.
SettingsAnswer get_app_settings(AppStatePtr state) {
  auto context = state->settings.context(state->shortcuts_ready);
  if (!context) return settings_unavailable();
  return settings::get_app_settings(*context);
}

// Offloaded: it syncs files and waits for the menus and key grabs, which the
// main loop performs meanwhile.
SettingsAnswer save_app_settings(AppStatePtr state, settings::AppSettings document) {
  // The context is fetched inside the offloaded call, so the save goes by the `shortcuts_ready` of
  // the moment it runs. It can be empty and must be tested before `*context`.
  auto context = state->settings.context(state->shortcuts_ready);
  if (!context) return settings_unavailable();
  return settings::save_app_settings(*context, document);
}

// The window commands reach the shell through the services start-up installed.
CommandResult<void> show_history(AppHandle app, CallingWindow caller) {
  // `windows()` can still be null here, and this test keeps the next line from dereferencing it;
  // the page gets `not_available_yet` as an ordinary error.
  if (!app.windows()) return std::unexpected(not_available_yet());
  return app.windows()->show_history(caller.label);
}

CommandResult<void> show_settings(AppHandle app, CallingWindow caller) {
  if (!app.windows()) return std::unexpected(not_available_yet());
  return app.windows()->show_settings(caller.label);
}

// Takes no calling window, unlike its two neighbours, so its row in `kEntries` lists `App` alone;
// a parameter added here must be added there too.
CommandResult<void> show_recovery_center(AppHandle app) {
  if (!app.windows()) return std::unexpected(not_available_yet());
  return app.windows()->show_recovery_center();
}

// The shell's clipboard; a state or shell that is not there yet is a clipboard
// that cannot be written.
CommandResult<void> copy_automation_url(AppHandle app, CallingWindow caller, S url) {
  auto state = app.state();
  // Two things can be missing and each is tested before use: without a state there is no
  // `desktop()` to ask, and its result may itself be null. Both cases end as a null `desktop`.
  auto desktop = state ? state->desktop() : nullptr;
  // The lambda holds `desktop` by reference, so it may be called only while this function runs;
  // kept for later, it would refer to a dead local. With a null `desktop` it returns false before
  // `copy_text` is reached.
  return lifecycle::automation::copy_automation_url(caller.label, url,
                                         [&desktop](const std::string& text) { return desktop && desktop->copy_text(text); });
}

std::expected<void, WindowReadyError> interactive_window_ready(AppHandle app, CallingWindow caller, S token,
                                                               bool dark) {
  // This command has an error type of its own, so a missing shell is reported as
  // `window_ready_invalid` where the other window commands say `not_available_yet`.
  if (!app.windows()) return std::unexpected(WindowReadyError::window_ready_invalid);
  return app.windows()->interactive_window_ready(caller.label, token, dark);
}

// Each row ties a command name to a way of running, a function and the sources of its arguments.
// For the functions defined above, the sources follow the parameter order: `save_app_settings`
// takes a state and a document, so its row lists `State` and then the "settings" argument. Only
// `save_app_settings` and `set_launch_at_login` name `lanes::settings`. The six rows that open a
// privacy page share one function and list no arguments.
constexpr CommandEntry kEntries[] = {
    // Settings, permissions and updates.
    command<"camera_status", Runs::async, &settings::permissions::camera_status, State, Blocking>(),
    command<"check_for_updates", Runs::async, &lifecycle::check_for_updates, State>(),
    command<"get_app_settings", Runs::sync, &get_app_settings, State>(),
    command<"install_update", Runs::async, &lifecycle::install_update, State, Arg<"confirmed", bool>>(),
    command<"interaction_permission_status", Runs::async, &settings::permissions::interaction_permission_status, State>(),
    command<"launch_at_login_status", Runs::sync, &lifecycle::launch_at_login_status, State>(),
    command<"lifecycle_status", Runs::sync, &lifecycle::lifecycle_status, State>(),
    command<"microphone_status", Runs::async, &settings::permissions::microphone_status, State, Blocking>(),
    command<"open_accessibility_settings", Runs::async, &settings::permissions::open_privacy_settings>(),
    command<"open_camera_settings", Runs::async, &settings::permissions::open_privacy_settings>(),
    command<"open_input_monitoring_settings", Runs::async, &settings::permissions::open_privacy_settings>(),
    command<"open_microphone_settings", Runs::async, &settings::permissions::open_privacy_settings>(),
    command<"open_screen_recording_settings", Runs::async, &settings::permissions::open_privacy_settings>(),
    command<"open_speech_recognition_settings", Runs::async, &settings::permissions::open_privacy_settings>(),
    command<"request_accessibility_permission", Runs::blocking, &settings::permissions::request_accessibility_permission, Requests,
            Accessibility>(),
    command<"request_camera_permission", Runs::async, &settings::permissions::request_camera_permission, State, Requests, Blocking>(),
    command<"request_interaction_permission", Runs::async, &settings::permissions::request_interaction_permission, State, Requests>(),
    command<"request_microphone_permission", Runs::async, &settings::permissions::request_microphone_permission, State, Requests, Blocking>(),
    command<"request_screen_permission", Runs::async, &settings::permissions::request_screen_permission, State, Requests, Blocking>(),
    command<"request_speech_permission", Runs::async, &settings::permissions::request_speech_permission, State, Requests>(),
    command<"save_app_settings", Runs::blocking, &save_app_settings, State, Arg<"settings", settings::AppSettings>>(lanes::settings),
    command<"screen_capture_status", Runs::async, &settings::permissions::screen_capture_status, State, Blocking>(),
    // Offloaded: it waits for the settings' saving lock, which a save holds while
    // the main loop rebuilds the menus.
    command<"set_launch_at_login", Runs::blocking, &lifecycle::set_launch_at_login, State, Arg<"enabled", bool>>(lanes::settings),
    command<"speech_permission_status", Runs::async, &settings::permissions::speech_permission_status, State>(),

    // Application shell.
    command<"copy_automation_url", Runs::sync, &copy_automation_url, App, Window, Arg<"url", S>>(),
    command<"diagnostic_summary", Runs::sync, &diagnostic_summary, State>(),
    command<"export_diagnostics", Runs::blocking, &export_diagnostics, State, Window, Arg<"destination", Path>>(),
    command<"interactive_window_ready", Runs::sync, &interactive_window_ready, App, Window, Arg<"token", S>,
            Arg<"dark", bool>>(),
    command<"maintenance_report", Runs::sync, &maintenance_report, State>(),
    command<"open_feedback_email", Runs::async, &lifecycle::support::open_feedback_email, Window, Blocking>(),
    command<"record_editor_playback", Runs::sync, &record_editor_playback, State, Arg<"durationMs", std::uint64_t>,
            Arg<"presentedFrames", std::uint64_t>, Opt<"droppedFrames", std::uint64_t>>(),
    command<"record_screenshot_to_editor", Runs::sync, &record_screenshot_to_editor, State,
            Arg<"durationMs", std::uint64_t>>(),
    command<"show_history", Runs::sync, &show_history, App, Window>(),
    command<"show_recovery_center", Runs::sync, &show_recovery_center, App>(),
    command<"show_settings", Runs::sync, &show_settings, App, Window>(),
};

}  // namespace

// The table has internal linkage, so this is how other files reach it. The span copies nothing and
// stays valid as long as the program runs, because `kEntries` has static storage.
std::span<const CommandEntry> settings_commands() { return kEntries; }

}  // namespace velmora::commands
