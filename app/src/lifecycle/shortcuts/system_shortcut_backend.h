#pragma once
// The shortcut registry's backend on the desktop: the shell's global shortcuts.

#include <expected>
#include <functional>
#include <string>

#include "settings/shortcut_settings.h"
#include "shell/global_shortcuts.h"
#include "settings/shortcut_registry.h"

namespace velmora::lifecycle::shortcuts {

using KeyHandler = std::function<void(settings::ShortcutAction, shell::KeyState)>;

// The shell's global-shortcut facility (X11 key grabs). The facility is GTK
// main-thread only, while saving the settings runs on a worker, so a call from
// any other thread is performed on the main loop and waited for; the main loop
// must therefore be running and never wait for the caller.
class SystemShortcutBackend final : public settings::ShortcutBackend {
 public:
  // `handler` runs on the main thread for every press and release.
  SystemShortcutBackend(shell::GlobalShortcuts& facility, KeyHandler handler)
      : facility_(facility), handler_(std::move(handler)) {}

  // RegistrationFailed carrying the accelerator; the facility's own reason
  // (taken, unknown key) is dropped.
  std::expected<void, settings::ShortcutError> register_accelerator(settings::ShortcutAction action,
                                                          const std::string& accelerator) override;
  std::expected<void, settings::ShortcutError> unregister_accelerator(const std::string& accelerator) override;

 private:
  shell::GlobalShortcuts& facility_;
  KeyHandler handler_;
};

}  // namespace velmora::lifecycle::shortcuts
