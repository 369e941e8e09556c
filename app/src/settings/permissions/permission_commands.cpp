#include "settings/permissions/permission_commands.h"

#include "platform/portal_grant.h"
#include "platform/provider_errors.h"
#include "platform/linux/helper_calls.h"
#include "platform/session_capabilities.h"

namespace velmora::settings::permissions {

using bridge::PublicErrorCode;

namespace {

std::shared_ptr<PermissionSources> sources_of(SettingsState& state) {
  if (auto installed = state.permission_sources.get(); installed && *installed) return *installed;
  static const std::shared_ptr<PermissionSources> linux_sources = make_linux_permission_sources();
  return linux_sources;
}

CommandError busy() {
  return CommandError(PublicErrorCode::permission_busy, "Another permission request is in progress.", true);
}

Async<StatusWord> from_helper(SettingsStatePtr state, std::vector<std::string> arguments,
                              std::chrono::steady_clock::duration timeout) {
  std::expected<PermissionStatus, recording::RecordingProviderError> status =
      co_await platform::linux::invoke_helper_within(state->helper.path(), std::move(arguments), timeout);
  if (!status) co_return std::unexpected(recording::map_recording_error(status.error()));
  co_return StatusWord{*status};
}

PermissionStatus screen_status(SettingsState& state) {
  if (!platform::running_session().screen_capture) {
    // A Wayland session's screenshots come through the desktop's Screenshot
    // portal: the row says what its grant holds, as the last frozen capture
    // met it or as the permission store keeps it. Recordings ask the
    // desktop's ScreenCast portal, which shows its own dialog, when they start.
    if (auto noted = platform::noted_portal_screenshot()) return *noted;
    const PermissionStatus stored = sources_of(state)->screenshot_grant();
    // Not asked yet: nothing a person could allow here shows before the
    // desktop's own dialog at the first screenshot.
    return stored == PermissionStatus::not_determined ? PermissionStatus::restricted : stored;
  }
  return sources_of(state)->display_reachable() ? PermissionStatus::granted : PermissionStatus::not_determined;
}

}  // namespace

core::json::Json StatusWord::to_json() const { return platform::types::to_json(value); }

Async<StatusWord> screen_capture_status(SettingsStatePtr state) { co_return StatusWord{screen_status(*state)}; }
Async<StatusWord> microphone_status(SettingsStatePtr state) { co_return StatusWord{sources_of(*state)->microphone()}; }
Async<StatusWord> camera_status(SettingsStatePtr state) { co_return StatusWord{sources_of(*state)->camera()}; }

Async<StatusWord> interaction_permission_status(SettingsStatePtr state) {
  return from_helper(std::move(state), {"interaction-permission-status"}, platform::linux::kPreflightTimeout);
}
Async<StatusWord> speech_permission_status(SettingsStatePtr state) {
  return from_helper(std::move(state), {"speech-permission-status"}, platform::linux::kPreflightTimeout);
}

Async<StatusWord> request_screen_permission(SettingsStatePtr state, PermissionRequestsPtr requests) {
  auto permit = requests->try_acquire();
  if (!permit) co_return std::unexpected(busy());
  if (auto refused = platform::running_session().capture_refused()) co_return std::unexpected(std::move(*refused));
  // X11 has no request call: the permission is either in force or not, and a
  // restart never changes that.
  if (screen_status(*state) == PermissionStatus::granted) co_return StatusWord{PermissionStatus::granted};
  platform::types::NativeErrorPayload refusal;
  refusal.code = platform::types::NativeErrorCode::permission_denied;
  refusal.message = "Screen capture authorization is not effective.";
  refusal.recoverable = true;
  co_return std::unexpected(
      platform::provider_command_error(platform::desktop::CaptureProviderError::native(std::move(refusal))));
}

Async<StatusWord> request_microphone_permission(SettingsStatePtr state, PermissionRequestsPtr requests) {
  auto permit = requests->try_acquire();
  if (!permit) co_return std::unexpected(busy());
  co_return StatusWord{sources_of(*state)->microphone()};
}

Async<StatusWord> request_camera_permission(SettingsStatePtr state, PermissionRequestsPtr requests) {
  auto permit = requests->try_acquire();
  if (!permit) co_return std::unexpected(busy());
  co_return StatusWord{sources_of(*state)->camera()};
}

Async<StatusWord> request_interaction_permission(SettingsStatePtr state, PermissionRequestsPtr requests) {
  auto permit = requests->try_acquire();
  if (!permit) co_return std::unexpected(busy());
  // Named, not braced inside the co_await: g++ 12 miscompiles that form.
  std::vector<std::string> arguments{"request-interaction-permission"};
  CommandResult<StatusWord> answer = co_await from_helper(state, std::move(arguments), platform::linux::kPreflightTimeout);
  co_return answer;
}

Async<StatusWord> request_speech_permission(SettingsStatePtr state, PermissionRequestsPtr requests) {
  auto permit = requests->try_acquire();
  if (!permit) co_return std::unexpected(busy());
  std::vector<std::string> arguments{"request-speech-permission"};
  CommandResult<StatusWord> answer = co_await from_helper(state, std::move(arguments), platform::linux::kSpeechRequestTimeout);
  co_return answer;
}

CommandResult<StatusWord> request_accessibility_permission(PermissionRequestsPtr requests,
                                                           std::shared_ptr<const bridge::AccessibilityTrust> trust) {
  auto permit = requests->try_acquire();
  if (!permit) return std::unexpected(busy());
  // Switching the accessibility bus on stands in for the trust prompt.
  return StatusWord{trust && trust->request() ? PermissionStatus::granted : PermissionStatus::not_determined};
}

Async<Unit> open_privacy_settings() {
  co_return std::unexpected(CommandError(PublicErrorCode::internal, "Desktop settings could not be opened.", true));
}

}  // namespace velmora::settings::permissions
