#pragma once
// Status, request and settings commands of the six permissions. Requests share
// one permit taken without waiting; status and settings commands are ungated.

#include <memory>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "bridge/accessibility_trust.h"
#include "bridge/command_error.h"
#include "bridge/parameters.h"
#include "bridge/result_encoding.h"
#include "settings/permissions/permission_sources.h"
#include "settings/settings_state.h"

namespace velmora::settings::permissions {

using bridge::CommandError;
using bridge::PermissionRequestsPtr;
using bridge::Unit;
template <class T>
using CommandResult = std::expected<T, CommandError>;
template <class T>
using Async = asio::awaitable<CommandResult<T>>;

struct StatusWord {
  PermissionStatus value;
  core::json::Json to_json() const;
};

// The screen, microphone and camera answers are probes that block (a
// connection to the display, the sound server or the session bus, a look at
// the devices), so they run on `blocking`, never on the runtime's threads.
Async<StatusWord> screen_capture_status(SettingsStatePtr state, asio::any_io_executor blocking);
Async<StatusWord> microphone_status(SettingsStatePtr state, asio::any_io_executor blocking);
Async<StatusWord> camera_status(SettingsStatePtr state, asio::any_io_executor blocking);
Async<StatusWord> interaction_permission_status(SettingsStatePtr state);
Async<StatusWord> speech_permission_status(SettingsStatePtr state);

Async<StatusWord> request_screen_permission(SettingsStatePtr state, PermissionRequestsPtr requests,
                                            asio::any_io_executor blocking);
Async<StatusWord> request_microphone_permission(SettingsStatePtr state, PermissionRequestsPtr requests,
                                                asio::any_io_executor blocking);
Async<StatusWord> request_camera_permission(SettingsStatePtr state, PermissionRequestsPtr requests,
                                            asio::any_io_executor blocking);
Async<StatusWord> request_interaction_permission(SettingsStatePtr state, PermissionRequestsPtr requests);
Async<StatusWord> request_speech_permission(SettingsStatePtr state, PermissionRequestsPtr requests);
CommandResult<StatusWord> request_accessibility_permission(PermissionRequestsPtr requests,
                                                           std::shared_ptr<const bridge::AccessibilityTrust> trust);

// There are no privacy panes to open on the Linux desktop.
Async<Unit> open_privacy_settings();

}  // namespace velmora::settings::permissions
