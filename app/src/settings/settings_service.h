#pragma once
// The settings document and the parts of the running system that saving it
// reaches (login item, global shortcuts, both menus, the open windows), as the
// application state holds them for the settings commands.
//
// Start-up installs the parts once, before any window can call a command; they
// live as long as the application state. Until then, reading the document
// answers StateUnavailable and the commands answer the settings' internal error.

#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>

#include "settings/settings_commands.h"

namespace velmora::settings {

struct SettingsParts {
  std::unique_ptr<settings::SettingsStore> store;
  std::unique_ptr<settings::LoginItemBackend> login_item;
  // Shared with the shortcut handlers, which fire the registered actions.
  std::shared_ptr<settings::ShortcutRegistry> shortcuts;
  std::unique_ptr<settings::TrayMenu> tray_menu;
  std::unique_ptr<settings::ApplicationMenu> application_menu;
  std::unique_ptr<settings::WindowEvents> windows;
};

class SettingsService {
 public:
  // False, and nothing changes, when the parts are incomplete or were installed
  // already: a second set would leave commands holding the first one's context.
  bool install(SettingsParts parts);

  // A copy of the current document.
  std::expected<settings::AppSettings, settings::SettingsError> get() const;

  // The context of one settings command; none before installation. The
  // references stay valid for as long as this store exists.
  std::optional<settings::SettingsContext> context(std::atomic<bool>& shortcuts_ready) const;

 private:
  std::shared_ptr<const SettingsParts> installed() const;

  mutable std::mutex mutex_;
  std::shared_ptr<const SettingsParts> parts_;  // guarded by mutex_; set at most once
};

}  // namespace velmora::settings
