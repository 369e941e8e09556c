#include "startup/setup.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "capture/recent_region.h"
#include "commands/app_state.h"
#include "commands/linux/atspi_trust.h"
#include "core/log.h"
#include "history/service.h"
#include "lifecycle/linux/xdg_autostart.h"
#include "linux/atspi_tree.h"
#include "overlay/capture_warm_tasks.h"
#include "settings/settings_commands.h"
#include "settings/settings_store.h"
#include "shell/global_shortcuts.h"
#include "shortcuts/shortcut_registry.h"
#include "shortcuts/system_shortcut_backend.h"
#include "startup/quit.h"
#include "startup/start_flags.h"

namespace velmora::startup {
namespace {

namespace fs = std::filesystem;

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
  auto elapsed = std::chrono::steady_clock::now() - since;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// Launch at login through the XDG autostart entry, owning its facility.
class AutostartLoginItem final : public lifecycle::LoginItemBackend {
 public:
  AutostartLoginItem()
      : facility_(lifecycle::autostart_folder_from_environment(), lifecycle::current_executable()),
        backend_(facility_) {}
  std::expected<void, lifecycle::LifecycleError> set_enabled(bool enabled) override {
    return backend_.set_enabled(enabled);
  }

 private:
  lifecycle::XdgAutostart facility_;
  lifecycle::SystemLoginItemBackend backend_;
};

// The global shortcuts grabbed on the X display, owning the grabs. A press has
// no action to run until the shortcut handlers land; it is logged.
class DesktopShortcutRegistry final : public shortcuts::ShortcutRegistry {
 public:
  DesktopShortcutRegistry()
      : grabs_(shell::make_global_shortcuts()),
        backend_(*grabs_,
                 [](settings::ShortcutAction action, shell::KeyState state) {
                   if (state == shell::KeyState::pressed) {
                     core::log::line("shortcut-pressed", {{"action", std::to_string(static_cast<int>(action))}});
                   }
                 }),
        registry_(backend_) {}
  std::expected<void, shortcuts::ShortcutError> replace_all(const settings::AppSettings& settings) override {
    return registry_.replace_all(settings);
  }

 private:
  std::unique_ptr<shell::GlobalShortcuts> grabs_;
  shortcuts::SystemShortcutBackend backend_;
  shortcuts::BackedShortcutRegistry registry_;
};

// The tray and the application menu are not built yet: their updates succeed
// with nothing to change.
class AbsentTrayMenu final : public settings::TrayMenu {
 public:
  std::expected<void, shortcuts::ShortcutError> update(const settings::AppSettings&) override { return {}; }
};

// The application menu in the saved language; the own items start disabled when
// a recording is active at that moment.
class ShellApplicationMenu final : public settings::ApplicationMenu {
 public:
  ShellApplicationMenu(application_menu::MenuShell* shell, application_menu::AboutMetadata about,
                       application_menu::ApplicationMenuStore& store, const state::RecordingProvider& recording)
      : shell_(shell), about_(std::move(about)), store_(store), recording_(recording) {}
  std::expected<void, settings::ApplicationMenuFailure> update(settings::Language language) override {
    if (shell_ == nullptr) return {};
    auto updated = application_menu::update_application_menu(
        *shell_, about_, &store_, [this] { return recording_active(recording_.status()); }, language);
    if (!updated) return std::unexpected(settings::ApplicationMenuFailure{});
    return {};
  }

 private:
  application_menu::MenuShell* shell_;
  application_menu::AboutMetadata about_;
  application_menu::ApplicationMenuStore& store_;
  const state::RecordingProvider& recording_;
};

class ShellWindowEvents final : public settings::WindowEvents {
 public:
  explicit ShellWindowEvents(std::function<void(std::string_view, const core::json::Json&)> emit)
      : emit_(std::move(emit)) {}
  void emit_to_all(std::string_view event, const core::json::Json& payload) override {
    if (emit_) emit_(event, payload);
  }

 private:
  std::function<void(std::string_view, const core::json::Json&)> emit_;
};

}  // namespace

const char* message(SetupError error) {
  switch (error) {
    case SetupError::sessions_unavailable: return "The screenshot sessions folder could not be prepared.";
    case SetupError::settings_unavailable: return "The settings could not be read or written.";
    case SetupError::history_unavailable: return "The capture history could not be opened.";
    case SetupError::menu_unavailable: return "The application menu could not be installed.";
  }
  return "Start-up failed.";
}

std::expected<SetupOutcome, SetupError> run_setup(const SetupInput& input, const SetupServices& services) {
  auto state = std::make_shared<commands::AppState>();

  // Whatever an earlier run left of its screenshot sessions goes; the root is
  // created afresh (a regular file in its place included).
  if (!state->sessions.purge_stale()) return std::unexpected(SetupError::sessions_unavailable);

  const fs::path config(input.folders.config);
  const fs::path recordings = fs::path(input.folders.data) / "recordings";
  const fs::path settings_path = config / "settings.json";

  // Taken before the store exists: the defaults it writes now do not count.
  struct stat metadata {};
  const bool settings_missing = ::stat(settings_path.c_str(), &metadata) != 0;

  auto settings = settings::SettingsStore::load_or_default(config);
  if (!settings) return std::unexpected(SetupError::settings_unavailable);

  auto history = history::service::HistoryService::new_with_owned_roots(
      (fs::path(input.folders.data) / "history").string(), {recordings.string()});
  if (!history) return std::unexpected(SetupError::history_unavailable);

  auto shortcut_registry = std::make_shared<DesktopShortcutRegistry>();
  state::SettingsParts parts;
  parts.store = std::move(*settings);
  parts.login_item = std::make_unique<AutostartLoginItem>();
  parts.shortcuts = shortcut_registry;
  parts.tray_menu = std::make_unique<AbsentTrayMenu>();
  parts.application_menu = std::make_unique<ShellApplicationMenu>(services.menu_shell, services.about,
                                                                  state->application_menu, state->recording_provider);
  settings::ApplicationMenu* application_menu = parts.application_menu.get();
  parts.windows = std::make_unique<ShellWindowEvents>(services.emit_to_all);
  if (!state->settings.install(std::move(parts))) return std::unexpected(SetupError::settings_unavailable);
  state->history.install(std::make_shared<history::service::HistoryService>(std::move(*history)));
  if (services.desktop) state->shell.set(services.desktop);
  // Its thread waits idle; the bus is set up by the first search.
  state->accessibility_tree =
      linux_platform::start_atspi_runner(std::make_shared<commands::linux_platform::AtspiTrust>());
  // Without its file the repeat of the last region has nothing to offer, which
  // is no reason to stop the application.
  if (auto regions = capture::recent_region::RecentRegionStore::load(config / "recent-region.json")) {
    state->recent_regions = std::move(*regions);
  } else {
    core::log::line("recent-region-unavailable");
  }
  state->capture_services = services.capture;
  state->live_capture = services.live_capture;
  services.bridge.states.register_state(state);
  // The pre-warmed overlay (2 s) and the text-recognition warm-up (3 s).
  overlay::schedule_capture_warm(state);
  overlay::schedule_ocr_warm(state);
  services.bridge.states.register_requests(std::make_shared<state::PermissionRequests>());

  // The menu of the stored language replaces the first one, which never
  // followed the recording state.
  if (auto current = state->settings.get(); !current || !application_menu->update(current->language)) {
    return std::unexpected(SetupError::menu_unavailable);
  }

  bool shortcuts_ok = false;
  if (auto current = state->settings.get()) shortcuts_ok = shortcut_registry->replace_all(*current).has_value();
  state->shortcuts_ready.store(shortcuts_ok);

  // No window to work in yet: the application starts as an accessory of the tray.
  services.dock.update_activation_policy();

  state->metrics.push(state::MetricEvent{elapsed_ms(input.started), std::nullopt, std::nullopt, std::nullopt,
                                         state::MetricOperation::cold_start_to_tray});

  SetupOutcome outcome{state, settings_missing, shortcuts_ok, false};
  if (show_coordinator_at_start(input.show_coordinator_flag, shortcuts_ok, settings_missing)) {
    // The starts that need the coordinator are the ones where the user must see
    // something (first start, a shortcut that failed): a window that cannot be
    // shown is reported, and the application keeps running rather than vanish.
    if (auto shown = services.openers.show_coordinator_window(); shown) {
      outcome.coordinator_shown = true;
    } else {
      std::fprintf(stderr, "velmora: the coordinator window could not be shown: %s\n", shown.error().what.c_str());
    }
  }
  return outcome;
}

}  // namespace velmora::startup
