/*
 * Holds the installed parts behind a mutex and hands them to the settings commands as a context of
 * plain references. Before installation, reading and context creation answer that nothing is
 * available.
 */
#include "settings/settings_service.h"

namespace velmora::settings {

bool SettingsService::install(SettingsParts parts) {
  // context() dereferences every part without a check, so an incomplete set must be refused here.
  if (!parts.store || !parts.login_item || !parts.shortcuts || !parts.tray_menu || !parts.application_menu ||
      !parts.windows) {
    return false;
  }
  std::lock_guard lock(mutex_);
  // Checked and set under one lock, so of two concurrent calls only one installs its parts.
  if (parts_) return false;
  parts_ = std::make_shared<const SettingsParts>(std::move(parts));
  return true;
}

std::shared_ptr<const SettingsParts> SettingsService::installed() const {
  // The lock covers only the pointer copy; the store is then read without holding it.
  std::lock_guard lock(mutex_);
  return parts_;
}

std::expected<settings::AppSettings, settings::SettingsError> SettingsService::get() const {
  auto parts = installed();
  if (!parts) return std::unexpected(settings::SettingsError::StateUnavailable);
  return parts->store->get();
}

std::optional<settings::SettingsContext> SettingsService::context(std::atomic<bool>& shortcuts_ready) const {
  auto parts = installed();
  if (!parts) return std::nullopt;
  // The parts are never replaced or released while this store lives, so the
  // references outlast the shared pointer copied here.
  return settings::SettingsContext{*parts->store,      *parts->login_item,       *parts->shortcuts,
                                   *parts->tray_menu,  *parts->application_menu, *parts->windows,
                                   shortcuts_ready};
}

}  // namespace velmora::settings
