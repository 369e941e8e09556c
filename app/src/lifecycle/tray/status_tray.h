#pragma once
// The status-bar item "velmora-tray": builds its menu, turns a chosen item into
// an action, keeps the recording items, the tooltip, the icon and the Recent
// Items submenu current from three events, and relabels everything when the
// settings were saved.
//
// Threads: the menu model lives on the main thread; `install` and `choose` run
// there. Events may arrive on any thread and post their changes there.
// `update` runs on a worker (the settings save) and waits for the main loop.

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "lifecycle/tray/desktop_actions.h"
#include "lifecycle/tray/tray_menu.h"
#include "settings/app_settings.h"
#include "settings/settings_commands.h"
#include "settings/shortcut_registry.h"
#include "shell/tray.h"

namespace velmora::lifecycle::tray {

inline constexpr std::string_view kTrayIdentifier = "velmora-tray";

struct StatusTrayHooks {
  // Runs `task` on the main thread; false when it cannot be scheduled.
  std::function<bool(std::function<void()>)> post_main;
  // Runs `task` on the blocking pool.
  std::function<void(std::function<void()>)> run_blocking;
  std::function<std::optional<settings::AppSettings>()> read_settings;
  // The Recent Items submenu for a language (blocking: the database).
  std::function<shell::TrayMenuItem(settings::Language)> recent_items;
  // Handles "recent:" ids; false for any other.
  std::function<bool(const std::string& id)> dispatch_recent;
  // The one failure dialog of a tray action.
  std::function<void()> report_failure;
  // One resource sample as a recording one (blocking: runs ps).
  std::function<void()> sample_recording_resources;
};

class StatusTray final : public std::enable_shared_from_this<StatusTray> {
 public:
  StatusTray(shell::Tray& tray, DesktopActions& actions, StatusTrayHooks hooks)
      : tray_(tray), actions_(actions), hooks_(std::move(hooks)) {}

  // Main thread: the 18 entries, the idle icon and the "Velmora" tooltip.
  void install();
  // Main thread: the menu-event handler.
  void choose(const std::string& id);
  // Any thread: "recording-state-changed", "recording-control-visibility-changed"
  // and "history-updated"; other events are ignored.
  void on_event(const std::string& event, const core::json::Json& payload);
  // Not on the main thread. Relabels the menu, the tooltip and the open
  // windows' titles for `settings`; UnregistrationFailed before `install` or
  // when the main loop cannot take the work.
  std::expected<void, settings::ShortcutError> update(const settings::AppSettings& settings);
  // Main thread, before the tray goes: from here on nothing touches it. Work
  // posted earlier may still run on the way out (the settings' tray menu and
  // posted changes keep this object alive); it then does nothing.
  void retire() { retired_ = true; }

  // Main thread; for tests and the tray's own checks.
  const std::vector<shell::TrayMenuItem>& entries() const { return entries_; }

 private:
  using Phase = recording::types::RecordingPhase;
  void publish();  // main thread
  void pins(bool hide);                                   // main thread

  shell::Tray& tray_;
  DesktopActions& actions_;
  StatusTrayHooks hooks_;
  std::vector<shell::TrayMenuItem> entries_;  // main thread only
  bool retired_ = false;                      // main thread only
  // Held for a whole relabelling, so two never interleave; guards `installed_`.
  std::mutex update_mutex_;
  bool installed_ = false;
};

// The tray's part of saving the settings.
class StatusTrayMenu final : public settings::TrayMenu {
 public:
  // Until `attach`, an update fails: no tray to relabel.
  void attach(std::shared_ptr<StatusTray> tray);
  std::expected<void, settings::ShortcutError> update(const settings::AppSettings& settings) override;

 private:
  std::mutex mutex_;
  std::shared_ptr<StatusTray> tray_;  // guarded by mutex_
};

}  // namespace velmora::lifecycle::tray
