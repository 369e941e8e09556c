/*
 * Turns registry errors into the errors given to the user, and keeps the normalised shortcut list
 * in memory under a mutex.
 */
#include "shortcuts/shortcut_registry.h"

namespace velmora::shortcuts {

settings::CommandError to_command_error(const ShortcutError& error) {
  using Kind = ShortcutError::Kind;
  // The other kinds share the message below, which promises that the previous shortcuts are still
  // active.
  if (error.kind == Kind::RestoreFailed || error.kind == Kind::StateUnavailable) {
    return {settings::PublicErrorCode::shortcutRestoreFailed, "Velmora could not restore its global shortcuts.", true};
  }
  return {settings::PublicErrorCode::shortcutUnavailable,
          "One or more shortcuts are unavailable. The previous shortcuts are still active.", true};
}

std::expected<void, ShortcutError> StandInShortcutRegistry::replace_all(const settings::AppSettings& settings) {
  // Normalising comes before the assignment, so a configuration that fails leaves the previous
  // list in place.
  auto entries = settings::normalized_shortcut_entries(settings);
  if (!entries) return std::unexpected(ShortcutError{ShortcutError::Kind::InvalidConfiguration, {}});
  std::lock_guard lock(mutex_);
  entries_ = std::move(*entries);
  return {};
}

std::vector<settings::ShortcutEntry> StandInShortcutRegistry::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

}  // namespace velmora::shortcuts
