#pragma once
// The settings' part of the application's state (bridge/bridge_state.h).

#include <atomic>
#include <memory>

#include "bridge/locked_optional.h"
#include "platform/platform_state.h"
#include "settings/permissions/permission_sources.h"
#include "settings/settings_service.h"

namespace velmora::settings {

struct SettingsState : platform::PlatformState {
  SettingsService settings;
  // The in-process permission answers; the Linux sources when none is set.
  bridge::LockedOptional<std::shared_ptr<permissions::PermissionSources>> permission_sources;
  // Set by start-up to whether the configured global shortcuts registered, and
  // to true after every successful settings save; nothing else clears it.
  std::atomic<bool> shortcuts_ready{false};
};

using SettingsStatePtr = std::shared_ptr<SettingsState>;

}  // namespace velmora::settings
