#pragma once
// The set of global shortcuts registered with the desktop, replaced as a whole
// when the settings change.

#include <expected>
#include <mutex>
#include <string>
#include <vector>

#include "settings/app_settings.h"
#include "settings/command_error.h"

namespace velmora::shortcuts {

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

// Keeps the configured list without grabbing any key, until the desktop's
// global-shortcut backend is plugged in behind the same interface.
class StandInShortcutRegistry final : public ShortcutRegistry {
 public:
  std::expected<void, ShortcutError> replace_all(const settings::AppSettings& settings) override;
  std::vector<settings::ShortcutEntry> entries() const;

 private:
  mutable std::mutex mutex_;
  std::vector<settings::ShortcutEntry> entries_;  // guarded by mutex_
};

}  // namespace velmora::shortcuts
