// Stand-ins for the recording controls' and the finished recordings' parts of
// a start, answering as a desktop without devices would, until those modules
// answer here themselves.

#include "recording/windows/start_dependencies.h"

#include "commands/app_state.h"

namespace velmora::recording::windows::start_dependencies {

asio::awaitable<std::expected<types::RecordingInputDevices, RecordingProviderError>> input_devices(AppStatePtr) {
  co_return types::RecordingInputDevices{};
}

// X11 has no Input Monitoring permission to withhold.
asio::awaitable<std::expected<bool, RecordingProviderError>> input_monitoring_granted(AppStatePtr) {
  co_return true;
}

asio::awaitable<std::expected<InputGateGuard, ::velmora::commands::CommandError>> stop_previews(AppStatePtr,
                                                                                  std::chrono::milliseconds) {
  co_return InputGateGuard(std::make_shared<int>(0));
}

std::expected<void, RecordingProviderError> send_cancel(const AppStatePtr& state, const std::string& session_id) {
  auto provider = state->recording_provider.installed();
  if (!provider) return std::unexpected(RecordingProviderError::session_unavailable);
  auto sent = provider->send(session_id, protocol::RecordingControlAction::cancel, types::RecordingPhase::cancelling);
  if (!sent) return std::unexpected(sent.error());
  return {};
}

bool archive_completed_recording_history(const AppStatePtr&, const types::RecordingSnapshot&) { return true; }

}  // namespace velmora::recording::windows::start_dependencies
