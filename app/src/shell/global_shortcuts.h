#pragma once
// System-wide keyboard shortcuts. The X11 backend grabs keys on the root window;
// tests drive the interface through a fake.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shell/accelerator.h"

namespace velmora::shell {

enum class ShortcutError {
  invalid,      // the accelerator does not parse
  taken,        // another client already grabbed the combination
  unavailable,  // no X display, or the key does not exist on this keyboard
};

const char* message(ShortcutError error);

enum class KeyState { pressed, released };

class GlobalShortcuts {
 public:
  virtual ~GlobalShortcuts() = default;
  // Main thread. `handler` runs on the main thread for each press and release.
  virtual std::expected<void, ShortcutError> register_shortcut(const std::string& accelerator,
                                                               std::function<void(KeyState)> handler) = 0;
  virtual void unregister_shortcut(const std::string& accelerator) = 0;
  virtual void unregister_all() = 0;
};

// The backend of the running desktop: X11 key grabs on the default GDK display.
std::unique_ptr<GlobalShortcuts> make_global_shortcuts();

}  // namespace velmora::shell
