#pragma once
// The set of global shortcuts registered with the desktop, replaced as a whole
// when the settings change.

#include <expected>
#include <mutex>
#include <string>
#include <vector>

#include "core/poisonable_mutex.h"
#include "settings/app_settings.h"
#include "settings/command_error.h"

namespace velmora::settings {

struct ShortcutError {
  enum class Kind {
    InvalidConfiguration,  // the settings' shortcuts do not normalise
    RegistrationFailed,    // the desktop refused `accelerator`
    UnregistrationFailed,
    RestoreFailed,         // a roll-back could not put the previous set back
    StateUnavailable,      // the registry's or the status-bar menu's state is unavailable
    MenuFailed,            // the status-bar menu could not be rebuilt
  };
  Kind kind;
  std::string accelerator;  // RegistrationFailed only

  bool operator==(const ShortcutError&) const = default;
};

settings::CommandError to_command_error(const ShortcutError& error);

// What saving the settings needs of the registry: all-or-nothing replacement.
// On failure the previously registered set is active again, or the error says
// RestoreFailed.
class ShortcutRegistry {
 public:
  virtual ~ShortcutRegistry() = default;
  virtual std::expected<void, ShortcutError> replace_all(const settings::AppSettings& settings) = 0;
};

// How the registry registers accelerators with the desktop.
class ShortcutBackend {
 public:
  virtual ~ShortcutBackend() = default;
  // A key event on `accelerator` then reaches the key handler with `action`.
  virtual std::expected<void, ShortcutError> register_accelerator(settings::ShortcutAction action,
                                                                  const std::string& accelerator) = 0;
  virtual std::expected<void, ShortcutError> unregister_accelerator(const std::string& accelerator) = 0;
};

// The accelerators registered through `backend`, as an ordered list of (action,
// accelerator) that only a fully successful replacement changes. Replacements
// hold the lock throughout, so two never interleave.
class BackedShortcutRegistry final : public ShortcutRegistry {
 public:
  explicit BackedShortcutRegistry(ShortcutBackend& backend) : backend_(backend) {}

  // Unregisters the previous set, then registers the new one in action order.
  // A failure rolls back what was done (the new ones removed in reverse order,
  // the previous ones registered again) and answers the step's error, or
  // RestoreFailed when the roll-back itself fails.
  std::expected<void, ShortcutError> replace_all(const settings::AppSettings& settings) override;
  // Empty when the registry is unusable.
  std::vector<settings::ShortcutEntry> entries();

 private:
  ShortcutBackend& backend_;
  core::PoisonableMutex<std::vector<settings::ShortcutEntry>> entries_{{}};
};

}  // namespace velmora::settings
