#include "startup/setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <asio/experimental/as_tuple.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <cstdio>
#include <filesystem>

#include "bridge/resource_sample.h"
#include "capture/accessibility/linux/atspi_runner.h"
#include "capture/overlay/capture_start.h"
#include "capture/overlay/capture_warm_tasks.h"
#include "capture/recent_region.h"
#include "commands/app_state.h"
#include "core/log.h"
#include "editor/commands/video_editor_service.h"
#include "history/recent.h"
#include "history/service.h"
#include "lifecycle/lifecycle_commands.h"
#include "lifecycle/lifecycle_setup.h"
#include "lifecycle/maintenance/startup_maintenance.h"
#include "lifecycle/shortcuts/linux/x11_modifier_probe.h"
#include "lifecycle/shortcuts/portal_shortcuts.h"
#include "lifecycle/shortcuts/shortcut_dispatch.h"
#include "lifecycle/shortcuts/system_shortcut_backend.h"
#include "lifecycle/tray/status_tray.h"
#include "lifecycle/updater/archive_install.h"
#include "platform/install_root.h"
#include "platform/session_capabilities.h"
#include "settings/linux/xdg_autostart.h"
#include "settings/permissions/linux/atspi_trust.h"
#include "settings/settings_commands.h"
#include "settings/settings_store.h"
#include "settings/shortcut_registry.h"
#include "shell/global_shortcuts.h"
#include "shell/linux/portal_global_shortcuts.h"
#include "shell/main_thread.h"
#include "startup/quit.h"
#include "startup/start_flags.h"
#include "startup/startup_tasks.h"

namespace velmora::startup {
namespace {

namespace fs = std::filesystem;

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
  auto elapsed = std::chrono::steady_clock::now() - since;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// Launch at login through the XDG autostart entry, owning its facility.
class AutostartLoginItem final : public settings::LoginItemBackend {
 public:
  AutostartLoginItem()
      : facility_(settings::autostart_folder_from_environment(), settings::current_executable()),
        backend_(facility_) {}
  std::expected<void, settings::LoginItemError> set_enabled(bool enabled) override {
    return backend_.set_enabled(enabled);
  }

 private:
  settings::XdgAutostart facility_;
  settings::SystemLoginItemBackend backend_;
};

// The global shortcuts of the session, owning them: key grabs on the X
// display, or in a Wayland session the desktop portal's, where it offers
// them. Key events go to the dispatcher once start-up has one; before that
// they are dropped.
class DesktopShortcutRegistry final : public settings::ShortcutRegistry {
 public:
  // `status` hears each answer of the portal (main thread).
  explicit DesktopShortcutRegistry(std::function<void(const shell::PortalShortcutsStatus&)> status)
      : grabs_(shell::make_global_shortcuts()),
        backend_(*grabs_,
                 [this](settings::ShortcutAction action, shell::KeyState state) {
                   if (dispatcher_) dispatcher_->on_key(action, state);
                 }),
        registry_(backend_) {
    if (platform::running_session().global_shortcuts) return;
    portal_->client = shell::start_portal_global_shortcuts(
        {.key =
             [this](const std::string& id, shell::KeyState state) {
               auto action = lifecycle::shortcuts::action_of_portal_id(id);
               if (action && dispatcher_) dispatcher_->on_key(*action, state);
             },
         .status = std::move(status)});
  }
  // A session without key grabs that fire outside X11 windows (Wayland) binds
  // the actions through the desktop portal, whose desktop assigns the keys; a
  // desktop without it binds the actions' commands in its keyboard settings.
  // Either way nothing is grabbed there, and saving the settings never fails
  // for want of a grab.
  std::expected<void, settings::ShortcutError> replace_all(const settings::AppSettings& settings) override {
    if (platform::running_session().global_shortcuts) return registry_.replace_all(settings);
    auto shortcuts =
        lifecycle::shortcuts::portal_shortcuts_for(settings.shortcuts, shell::native_language(settings.language));
    if (!shortcuts) return std::unexpected(shortcuts.error());
    shell::main_thread::post([portal = portal_, shortcuts = std::move(*shortcuts)]() mutable {
      if (portal->client) portal->client->bind(std::move(shortcuts));
    });
    return {};
  }
  // Main thread, like the key handler.
  void set_dispatcher(std::shared_ptr<lifecycle::shortcuts::ShortcutDispatcher> dispatcher) {
    dispatcher_ = std::move(dispatcher);
  }

 private:
  struct PortalSlot {
    std::shared_ptr<shell::PortalGlobalShortcuts> client;  // main thread only
  };

  std::unique_ptr<shell::GlobalShortcuts> grabs_;
  std::shared_ptr<lifecycle::shortcuts::ShortcutDispatcher> dispatcher_;  // main thread only
  lifecycle::shortcuts::SystemShortcutBackend backend_;
  settings::BackedShortcutRegistry registry_;
  // Last, so the client and its hooks go first.
  std::shared_ptr<PortalSlot> portal_ = std::make_shared<PortalSlot>();
};

// What the running tray and shortcut dispatch hold on to.
struct DesktopParts {
  std::shared_ptr<lifecycle::tray::DesktopActions> actions;
  std::unique_ptr<shell::Tray> tray;
  std::shared_ptr<lifecycle::tray::StatusTray> status;
  ~DesktopParts() {
    if (status) status->retire();
    status.reset();
    tray.reset();
  }
};

bool post_to_main(std::function<void()> task) {
  shell::main_thread::post(std::move(task));
  return true;
}

std::shared_ptr<lifecycle::tray::StatusTray> install_tray(const std::shared_ptr<commands::AppState>& state,
                                                  const SetupServices& services, DesktopParts& parts) {
  lifecycle::tray::StatusTrayHooks hooks;
  hooks.post_main = post_to_main;
  hooks.run_blocking = [blocking = services.blocking](std::function<void()> task) {
    asio::post(blocking, std::move(task));
  };
  std::weak_ptr<commands::AppState> weak = state;
  hooks.read_settings = [weak]() -> std::optional<settings::AppSettings> {
    auto shared = weak.lock();
    if (!shared) return std::nullopt;
    auto current = shared->settings.get();
    if (!current) return std::nullopt;
    return std::move(*current);
  };
  hooks.recent_items = [weak](settings::Language language) {
    auto shared = weak.lock();
    return shared ? history::recent::refresh(*shared, language) : shell::TrayMenuItem{};
  };
  hooks.dispatch_recent = [weak, tasks = services.bridge.runtime.tasks](const std::string& id) {
    auto shared = weak.lock();
    return shared && history::recent::dispatch(shared, tasks, id);
  };
  hooks.report_failure = [weak] {
    if (auto shared = weak.lock()) history::recent::report_failure(*shared);
  };
  hooks.sample_recording_resources = [weak] {
    if (auto shared = weak.lock()) {
      bridge::blocking::record_current_process_resource(shared->metrics,
                                                         bridge::MetricOperation::recording_resource_sample);
    }
  };
  parts.tray = services.make_tray();
  auto status = std::make_shared<lifecycle::tray::StatusTray>(*parts.tray, *parts.actions, std::move(hooks));
  status->install();
  return status;
}

// Every 30 s one resource sample, as a recording sample while a recording is
// in progress. Runs on the blocking pool: `ps` blocks its thread. The first
// comes 30 s after the start: one taken at once would start a second program
// beside the start-up, on the same cores, and read the start-up's own load.
asio::awaitable<void> sample_resources(std::weak_ptr<commands::AppState> weak) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    timer.expires_after(std::chrono::seconds(30));
    auto [waited] = co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    if (waited) co_return;  // aborted at exit
    {
      auto shared = weak.lock();
      if (!shared) co_return;
      auto status = shared->recording_provider.status();
      bool recording = status && *status && !recording::types::is_settled(**status);
      bridge::blocking::record_current_process_resource(
          shared->metrics, recording ? bridge::MetricOperation::recording_resource_sample
                                     : bridge::MetricOperation::idle_resource_sample);
    }
  }
}

std::int64_t unix_ms(std::chrono::system_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

void start_maintenance(const std::shared_ptr<commands::AppState>& state, const SetupServices& services,
                       const fs::path& recordings, std::chrono::steady_clock::time_point started) {
  lifecycle::maintenance::StartupInput input;
  input.recordings = recordings;
  auto current = state->settings.get();
  input.retention_days =
      static_cast<std::uint32_t>(current ? current->retention_days : settings::AppSettings{}.retention_days);
  const auto wall_now = std::chrono::system_clock::now();
  input.now_ms = unix_ms(wall_now);
  input.process_started_ms =
      unix_ms(wall_now - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                             std::chrono::steady_clock::now() - started));
  input.pid = ::getpid();
  input.current_session = [weak = std::weak_ptr(state)]() -> std::optional<std::string> {
    auto shared = weak.lock();
    return shared ? current_recording_session(*shared) : std::nullopt;
  };
  asio::post(services.blocking, [state, input = std::move(input)]() mutable {
    // Read here, not on the main thread: the window labels come from it.
    input.sessions_in_use = sessions_in_use(*state);
    lifecycle::maintenance::FolderSessionAudit audit(input.recordings.string());
    std::optional<lifecycle::maintenance::ServiceHistoryMaintenance> history;
    if (auto library = state->history.get()) history.emplace(*library);
    auto report = lifecycle::maintenance::blocking::run_startup(input, audit, history ? &*history : nullptr);
    state->maintenance_report.set(report);
    if (auto shell = state->desktop()) {
      shell->emit("maintenance-summary", report.to_json());
      shell->emit("history-updated", core::json::Json());
    }
  });
}

// The application menu in the saved language; the own items start disabled when
// a recording is active at that moment.
class ShellApplicationMenu final : public settings::ApplicationMenu {
 public:
  ShellApplicationMenu(lifecycle::application_menu::MenuShell* shell, lifecycle::application_menu::AboutMetadata about,
                       lifecycle::application_menu::ApplicationMenuStore& store, const recording::RecordingProvider& recording)
      : shell_(shell), about_(std::move(about)), store_(store), recording_(recording) {}
  std::expected<void, settings::ApplicationMenuFailure> update(settings::Language language) override {
    if (shell_ == nullptr) return {};
    auto updated = lifecycle::application_menu::update_application_menu(
        *shell_, about_, &store_, [this] { return recording_active(recording_.status()); }, language);
    if (!updated) return std::unexpected(settings::ApplicationMenuFailure{});
    return {};
  }

 private:
  lifecycle::application_menu::MenuShell* shell_;
  lifecycle::application_menu::AboutMetadata about_;
  lifecycle::application_menu::ApplicationMenuStore& store_;
  const recording::RecordingProvider& recording_;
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

  auto shortcut_registry = std::make_shared<DesktopShortcutRegistry>(
      [weak = std::weak_ptr(state)](const shell::PortalShortcutsStatus& status) {
        auto shared = weak.lock();
        if (!shared) return;
        shared->portal_shortcuts.set(status);
        if (auto desktop = shared->desktop()) desktop->emit("global-shortcuts-changed", status.to_json());
      });
  settings::SettingsParts parts;
  parts.store = std::move(*settings);
  parts.login_item = std::make_unique<AutostartLoginItem>();
  parts.shortcuts = shortcut_registry;
  auto tray_menu = std::make_unique<lifecycle::tray::StatusTrayMenu>();
  lifecycle::tray::StatusTrayMenu& tray_updates = *tray_menu;
  parts.tray_menu = std::move(tray_menu);
  parts.application_menu = std::make_unique<ShellApplicationMenu>(services.menu_shell, services.about,
                                                                  state->application_menu, state->recording_provider);
  settings::ApplicationMenu* application_menu = parts.application_menu.get();
  parts.windows = std::make_unique<ShellWindowEvents>(services.emit_to_all);
  if (!state->settings.install(std::move(parts))) return std::unexpected(SetupError::settings_unavailable);
  state->history.install(std::make_shared<history::service::HistoryService>(std::move(*history)));
  if (services.blocking) {
    const fs::path install_root = platform::InstallRoot::current().path();
    state->lifecycle.set(lifecycle::build_lifecycle_service(lifecycle::LifecycleSetup{
        input.version, input.update_endpoints, input.update_public_key, fs::path(input.folders.cache), install_root,
        std::make_shared<settings::XdgAutostart>(settings::autostart_folder_from_environment(),
                                                  settings::current_executable()),
        services.blocking, std::nullopt}));
    // What an installed update left of the tree it replaced.
    if (!install_root.empty())
      asio::post(services.blocking, [install_root] { lifecycle::updater::blocking::remove_old_trees(install_root); });
  }
  if (services.desktop) state->shell.set(services.desktop);
  // Its thread waits idle; the bus is set up by the first search.
  state->accessibility_tree =
      capture::accessibility::linux::start_atspi_runner(std::make_shared<settings::permissions::linux_platform::AtspiTrust>());
  // Without its file the repeat of the last region has nothing to offer, which
  // is no reason to stop the application.
  if (auto regions = capture::recent_region::RecentRegionStore::load(config / "recent-region.json")) {
    state->recent_regions = std::move(*regions);
  } else {
    core::log::line("recent-region-unavailable");
  }
  // Consumed by the load: a workflow is resumed by one start-up at most.
  state->pending_workflow.load(config / "pending-workflow.json");
  state->capture_services = services.capture;
  state->live_capture = services.live_capture;
  state->recording_provider.install(recording::linux::LinuxRecordingProvider::create(
      {.state = state, .executor = services.bridge.runtime.tasks, .diagnostic = {}},
      std::make_shared<recording::session::RecordingSessionStore>(recordings.string())));
  services.bridge.states.register_state(state);
  // The pre-warmed overlay (2 s) and the text-recognition warm-up (3 s).
  if (input.warm_capture_overlay && platform::running_session().screen_capture) {
    capture::overlay::schedule_capture_warm(state);
  }
  capture::overlay::schedule_ocr_warm(state);
  services.bridge.states.register_requests(std::make_shared<bridge::PermissionRequests>());

  // The menu of the stored language replaces the first one, which never
  // followed the recording state.
  if (auto current = state->settings.get(); !current || !application_menu->update(current->language)) {
    return std::unexpected(SetupError::menu_unavailable);
  }

  if (services.listen_events) {
    services.listen_events([weak = std::weak_ptr(state)](const std::string& event, const core::json::Json& payload) {
      if (auto shared = weak.lock()) follow_recording_state(*shared, event, payload);
    });
  }

  bool shortcuts_ok = false;
  if (auto current = state->settings.get()) shortcuts_ok = shortcut_registry->replace_all(*current).has_value();
  state->shortcuts_ready.store(shortcuts_ok);

  // No window to work in yet: the application starts as an accessory of the tray.
  services.dock.update_activation_policy();

  auto desktop_parts = std::make_shared<DesktopParts>();
  if (services.make_actions) {
    desktop_parts->actions = services.make_actions(state);
    auto dispatcher = std::make_shared<lifecycle::shortcuts::ShortcutDispatcher>(
        services.bridge.runtime.tasks, lifecycle::shortcuts::make_x11_modifier_probe(), post_to_main,
        [actions = desktop_parts->actions](settings::ShortcutAction action) {
          lifecycle::shortcuts::route_shortcut(*actions, action);
        });
    shortcut_registry->set_dispatcher(std::move(dispatcher));
  }
  if (services.make_actions && services.make_tray) {
    desktop_parts->status = install_tray(state, services, *desktop_parts);
    tray_updates.attach(desktop_parts->status);
    state->tray_menu.set(lifecycle::TrayMenuHandles{});
    if (services.listen_events) {
      services.listen_events([weak = std::weak_ptr(desktop_parts->status)](const std::string& event,
                                                                            const core::json::Json& payload) {
        if (auto status = weak.lock()) status->on_event(event, payload);
      });
    }
  }

  state->video_editor.editor.set(std::make_shared<editor::commands::VideoEditorService>(
      recordings, std::vector<fs::path>{fs::path(input.folders.data), fs::path(input.folders.cache)}));
  state->metrics.push(bridge::MetricEvent{elapsed_ms(input.started), std::nullopt, std::nullopt, std::nullopt,
                                         bridge::MetricOperation::cold_start_to_tray});
  core::async::TaskHandle resource_samples;
  if (services.blocking) {
    resource_samples = core::async::spawn_abortable(services.blocking, sample_resources(state));
    start_maintenance(state, services, recordings, input.started);
  }

  if (services.blocking) {
    // Weak: a task that reaches the main loop only while the application ends
    // finds the windows gone and does nothing.
    spawn_recovery_discovery(state, services.blocking,
                             [windows = std::weak_ptr(services.bridge.windows)] {
                               if (auto live = windows.lock()) (void)live->show_recovery_center();
                             });
    asio::co_spawn(services.bridge.runtime.tasks, lifecycle::startup_check(state), asio::detached);
  }

  SetupOutcome outcome{state, settings_missing, shortcuts_ok, false, desktop_parts, resource_samples};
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
  if (state->pending_workflow.peek() && services.blocking) {
    spawn_pending_workflow(
        state, services.bridge.runtime.tasks, services.blocking,
        ResumeActions{[weak = std::weak_ptr(state)](capture::overlay::CaptureWorkflow workflow) {
                        if (auto shared = weak.lock()) capture::overlay::spawn_capture_request(shared, workflow, false);
                      },
                      [windows = std::weak_ptr(services.bridge.windows)] {
                        if (auto live = windows.lock()) (void)live->show_coordinator();
                      }});
  }
  return outcome;
}

}  // namespace velmora::startup
