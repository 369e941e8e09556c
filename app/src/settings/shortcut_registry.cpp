/*
 * Swaps the registered global shortcuts for those of a new settings document, and maps registry
 * errors to command errors. The new entries are normalised first; then, under the lock, the old
 * set is unregistered and the new one registered. The stored list changes only at the end, so
 * until then it is the record a roll-back restores from.
 */
#include "settings/shortcut_registry.h"

namespace velmora::settings {

namespace {

using Entries = std::vector<settings::ShortcutEntry>;

ShortcutError restore_failed() { return ShortcutError{ShortcutError::Kind::RestoreFailed, {}}; }

// Registers `entries` in order, stopping at the first refusal.
bool register_all(ShortcutBackend& backend, const Entries& entries, std::size_t count) {
  // The count lets a roll-back register just the first part of a list.
  for (std::size_t i = 0; i < count; ++i) {
    if (!backend.register_accelerator(entries[i].first, entries[i].second)) return false;
  }
  return true;
}

std::expected<void, ShortcutError> replace(ShortcutBackend& backend, Entries& current, const Entries& next) {
  // The whole old set goes before anything is added, so an accelerator found in both sets is free
  // again. If removing entry 2 fails, entries 0 and 1 are registered again and entry 2 counts as
  // still registered.
  for (std::size_t removed = 0; removed < current.size(); ++removed) {
    if (auto r = backend.unregister_accelerator(current[removed].second); !r) {
      if (!register_all(backend, current, removed)) return std::unexpected(restore_failed());
      return std::unexpected(r.error());
    }
  }
  for (std::size_t added = 0; added < next.size(); ++added) {
    auto r = backend.register_accelerator(next[added].first, next[added].second);
    if (r) continue;
    bool restored = true;
    // Entry `added` was refused, so removal starts just below it: with added = 2 it takes 1, then
    // 0, and with added = 0 nothing. It stops at the first refusal, and the old set is then not
    // registered.
    for (std::size_t i = added; i-- > 0 && restored;) restored = backend.unregister_accelerator(next[i].second).has_value();
    if (restored) restored = register_all(backend, current, current.size());
    if (!restored) return std::unexpected(restore_failed());
    return std::unexpected(r.error());
  }
  current = next;
  return {};
}

}  // namespace

settings::CommandError to_command_error(const ShortcutError& error) {
  using Kind = ShortcutError::Kind;
  // The other answer promises that the previous shortcuts are still active, which these two kinds
  // cannot claim.
  if (error.kind == Kind::RestoreFailed || error.kind == Kind::StateUnavailable) {
    return {settings::PublicErrorCode::shortcutRestoreFailed, "Velmora could not restore its global shortcuts.", true};
  }
  return {settings::PublicErrorCode::shortcutUnavailable,
          "One or more shortcuts are unavailable. The previous shortcuts are still active.", true};
}

std::expected<void, ShortcutError> BackedShortcutRegistry::replace_all(const settings::AppSettings& settings) {
  // Normalised before the lock and before any removal, so a bad configuration leaves the
  // registered set alone.
  auto next = settings::normalized_shortcut_entries(settings);
  if (!next) return std::unexpected(ShortcutError{ShortcutError::Kind::InvalidConfiguration, {}});
  auto outcome = entries_.with_lock([&](Entries& current) { return replace(backend_, current, *next); });
  // The outer result is empty when the locked list is unusable; the inner one is the outcome of
  // the replacement itself.
  if (!outcome) return std::unexpected(ShortcutError{ShortcutError::Kind::StateUnavailable, {}});
  return *outcome;
}

Entries BackedShortcutRegistry::entries() {
  return entries_.with_lock([](Entries& current) { return current; }).value_or(Entries{});
}

}  // namespace velmora::settings
