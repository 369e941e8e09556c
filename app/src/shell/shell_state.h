#pragma once
// The desktop shell's part of the application's state (bridge/bridge_state.h).

#include <memory>

#include "bridge/locked_optional.h"
#include "settings/settings_state.h"
#include "shell/desktop_shell.h"
#include "shell/portal_shortcuts.h"

namespace velmora::shell {

struct ShellState : settings::SettingsState {
  // The shell's services for command bodies, installed at start-up.
  bridge::LockedOptional<std::shared_ptr<DesktopShell>> shell;
  // What the desktop portal answered about the global shortcuts; none where
  // they are X11 key grabs, or before the portal has been asked.
  bridge::LockedOptional<PortalShortcutsStatus> portal_shortcuts;

  // The installed shell, or null.
  std::shared_ptr<DesktopShell> desktop() const;
  // "history-updated" (no data) to every window; nowhere without a shell.
  void emit_history_updated() const;
};

using ShellStatePtr = std::shared_ptr<ShellState>;

}  // namespace velmora::shell
