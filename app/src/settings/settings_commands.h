#pragma once
// The two commands of the settings window: reading the document, and saving one,
// which applies it to the running system (login item, global shortcuts, both
// menus) all-or-nothing before it is stored.
//
// Threads: saving syncs files, so it runs on a worker thread, never on the GTK
// main thread. The menu implementations are therefore called from that worker
// and must do their GTK work on the main loop and wait for its outcome.

#include <atomic>
#include <expected>
#include <string_view>

#include "settings/login_item.h"
#include "settings/app_settings.h"
#include "settings/command_error.h"
#include "settings/settings_store.h"
#include "settings/shortcut_registry.h"

namespace velmora::settings {

// The status-bar menu, whose items show the configured shortcuts.
class TrayMenu {
 public:
  virtual ~TrayMenu() = default;
  virtual std::expected<void, settings::ShortcutError> update(const AppSettings& settings) = 0;
};

struct ApplicationMenuFailure {};

// The native application menu, built in one language.
class ApplicationMenu {
 public:
  virtual ~ApplicationMenu() = default;
  virtual std::expected<void, ApplicationMenuFailure> update(Language language) = 0;
};

// Events to every open window; a window that cannot be reached is skipped.
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  virtual void emit_to_all(std::string_view event, const Json& payload) = 0;
};

// The parts of the application state the settings commands use.
struct SettingsContext {
  SettingsStore& store;
  settings::LoginItemBackend& login_item;
  settings::ShortcutRegistry& shortcuts;
  TrayMenu& tray_menu;
  ApplicationMenu& application_menu;
  WindowEvents& windows;
  std::atomic<bool>& shortcuts_ready;
};

inline constexpr std::string_view kSettingsUpdatedEvent = "settings-updated";

// The current document in its JSON form.
std::expected<Json, CommandError> get_app_settings(SettingsContext& context);

// Applies `settings` step by step (login item when it changes, shortcuts,
// status-bar menu, application menu, file) and undoes every step already done
// when a later one fails, every undo attempted. Answers the stored canonical
// document.
std::expected<Json, CommandError> save_app_settings(SettingsContext& context, const AppSettings& settings);

}  // namespace velmora::settings
