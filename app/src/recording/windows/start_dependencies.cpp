// What a start takes from the recording controls and the finished recordings,
// reached through the application state.

#include "recording/windows/start_dependencies.h"

#include "core/async.h"
#include "platform/linux/helper_calls.h"
#include "recording/commands/recording_history.h"
#include "recording/preview_handoff/preview_handoff.h"
#include "recording/recording_state.h"

namespace velmora::recording::windows::start_dependencies {

// Held by value, `state` sits in the coroutine's frame and so outlives the wait for the helper.
asio::awaitable<std::expected<types::RecordingInputDevices, RecordingProviderError>> input_devices(RecordingStatePtr state) {
  co_return co_await platform::linux::input_devices(state->helper.path());
}

// Reduces the helper's answer to yes or no: a status other than granted gives false, while a
// helper that failed stays an error, so a caller can tell the two apart.
asio::awaitable<std::expected<bool, RecordingProviderError>> input_monitoring_granted(RecordingStatePtr state) {
  auto status = co_await platform::linux::interaction_permission_status(state->helper.path());
  if (!status) co_return std::unexpected(status.error());
  co_return *status == platform::types::PermissionStatus::granted;
}

asio::awaitable<std::expected<InputGateGuard, ::velmora::bridge::CommandError>> stop_previews(
    RecordingStatePtr state, std::chrono::milliseconds limit) {
  // The limit covers the wait for the gate as well as the web views' answers.
  auto stopped = co_await core::async::until(preview_handoff::stop_previews(state->desktop()),
                                             core::async::deadline_after(limit));
  // Two layers: the outer one is empty when the limit ran out, the inner one carries the
  // hand-off's own error.
  if (!stopped) co_return std::unexpected(preview_handoff::unavailable());
  if (!*stopped) co_return std::unexpected(stopped->error());
  // The guard moves to the heap behind a `shared_ptr<void>`, which still runs the guard's own
  // destructor when the last copy goes.
  co_return InputGateGuard(std::make_shared<core::async::AsyncMutex::Guard>(std::move(**stopped)));
}

std::expected<void, RecordingProviderError> send_cancel(const RecordingStatePtr& state, const std::string& session_id) {
  auto provider = state->recording_provider.installed();
  // Without an installed provider nothing is sent.
  if (!provider) return std::unexpected(RecordingProviderError::session_unavailable);
  auto sent = provider->send(session_id, protocol::RecordingControlAction::cancel, types::RecordingPhase::cancelling);
  if (!sent) return std::unexpected(sent.error());
  return {};
}

// Uses just the session id of `completed`; the reason of a failure is dropped and becomes false.
bool archive_completed_recording_history(const RecordingStatePtr& state, const types::RecordingSnapshot& completed) {
  return recording::commands::ensure_recording_history(*state, completed.session_id).has_value();
}

}  // namespace velmora::recording::windows::start_dependencies
