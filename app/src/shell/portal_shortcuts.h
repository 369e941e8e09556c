#pragma once
// Global shortcuts as the desktop portal keeps them (a Wayland session's way to
// them): what Velmora asks to bind, how an accelerator reads as the portal's
// trigger, and what the desktop answered, as the settings page shows it.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "shell/accelerator.h"

namespace velmora::shell {

// The trigger syntax of the XDG shortcuts specification: modifiers CTRL, ALT,
// SHIFT and LOGO joined by "+", the key's keysym name last ("CTRL+SHIFT+a").
std::string portal_trigger(const Accelerator& accelerator);

// One shortcut to bind: the action's id, what it does in the person's
// language, and the configured accelerator as the preferred trigger (empty
// for none).
struct PortalShortcut {
  std::string id;
  std::string description;
  std::string preferred_trigger;
  bool operator==(const PortalShortcut&) const = default;
};

enum class PortalShortcutsPhase {
  absent,     // no portal, or one without GlobalShortcuts: the keyboard settings' commands apply
  binding,    // the session or the binding is being asked for
  bound,      // the desktop holds the shortcuts; `triggers` says which keys it gave them
  cancelled,  // the person dismissed the desktop's dialog (response 1)
  refused,    // the portal failed or refused (response 2, or an error)
};

std::string_view word(PortalShortcutsPhase phase);

struct PortalShortcutsStatus {
  PortalShortcutsPhase phase = PortalShortcutsPhase::absent;
  // (id, the desktop's description of its trigger), for the shortcuts the
  // desktop lists; one it gave no trigger is left out.
  std::vector<std::pair<std::string, std::string>> triggers;

  // {"phase": word, "triggers": {id: text}}
  core::json::Json to_json() const;
  bool operator==(const PortalShortcutsStatus&) const = default;
};

}  // namespace velmora::shell
