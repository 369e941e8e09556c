#pragma once
// Global shortcuts through the desktop portal's GlobalShortcuts interface: the
// way to them in a Wayland session, where X11 key grabs fire only while an X11
// window has the focus. The desktop owns the triggers; Velmora names its
// actions, suggests its configured keys and hears Activated and Deactivated.
//
// Every D-Bus call is asynchronous on the main context of the thread that
// started the client; nothing here waits for the bus.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/global_shortcuts.h"
#include "shell/portal_shortcuts.h"

typedef struct _GDBusConnection GDBusConnection;

namespace velmora::shell {

struct PortalShortcutHooks {
  // A shortcut's press (Activated) and release (Deactivated), by its id.
  std::function<void(const std::string& id, KeyState state)> key;
  // Every change of what the desktop answered, the first being binding or absent.
  std::function<void(const PortalShortcutsStatus& status)> status;
};

class PortalGlobalShortcuts {
 public:
  virtual ~PortalGlobalShortcuts() = default;
  // The whole set wanted. Bound once the portal's session exists; a set equal
  // to the last one bound is not asked again, one that failed is.
  virtual void bind(std::vector<PortalShortcut> shortcuts) = 0;
};

// Reads the version of GlobalShortcuts on `bus` (the session bus when null);
// without the interface, or below version 1, the status is absent and nothing
// more is asked. Otherwise it creates the session and binds the latest set.
// The hooks run on the same main context. Dropping the client closes the
// session.
std::shared_ptr<PortalGlobalShortcuts> start_portal_global_shortcuts(PortalShortcutHooks hooks,
                                                                     GDBusConnection* bus = nullptr);

}  // namespace velmora::shell
