/*
 * Connects the lifecycle commands to the service held in the shared state. The five commands fetch
 * the service first, answer not_available_yet when there is none, and turn its results into JSON,
 * a bool or a public error. The start-up check has no caller to answer, so it ends quietly or
 * sends the status to the windows as an event.
 */
#include "lifecycle/lifecycle_commands.h"

#include "lifecycle/lifecycle_service.h"
#include "lifecycle/lifecycle_state.h"

namespace velmora::lifecycle {

namespace {

// Hands back an owning pointer, so a coroutine that keeps it in a local holds the service alive
// across its co_await. Null means start-up has not built the service yet.
std::shared_ptr<LifecycleService> service_of(const lifecycle::LifecycleState& state) {
  return state.lifecycle.get().value_or(nullptr);
}

LifecycleAnswer answer(const std::expected<LifecycleStatus, LifecycleError>& status) {
  if (!status) return std::unexpected(to_public_error(status.error()));
  return status->to_json();
}

// The closures own the state and read it when called, not now: the installation asks for the
// recording and the jobs again after the download and must see fresh values. Without a desktop
// shell, restart and progress do nothing.
InstallSurroundings surroundings(const lifecycle::LifecycleStatePtr& state) {
  InstallSurroundings around;
  around.recording_status = [state] { return state->recording_provider.status(); };
  around.running_jobs = [state] { return state->video_editor.running_jobs.load(); };
  around.restart = [state] {
    if (auto shell = state->desktop()) shell->request_restart();
  };
  around.emit_progress = [state](const UpdateProgress& progress) {
    if (auto shell = state->desktop()) shell->emit(std::string(kUpdateProgressEvent), progress.to_json());
  };
  return around;
}

}  // namespace

LifecycleAnswer lifecycle_status(lifecycle::LifecycleStatePtr state) {
  auto service = service_of(*state);
  if (!service) return std::unexpected(bridge::not_available_yet());
  return answer(service->status());
}

asio::awaitable<LifecycleAnswer> check_for_updates(lifecycle::LifecycleStatePtr state) {
  auto service = service_of(*state);
  if (!service) co_return std::unexpected(bridge::not_available_yet());
  co_return answer(co_await service->check_for_updates());
}

asio::awaitable<LifecycleAnswer> install_update(lifecycle::LifecycleStatePtr state, bool confirmed) {
  auto service = service_of(*state);
  if (!service) co_return std::unexpected(bridge::not_available_yet());
  auto installed = co_await service->install_update(confirmed, surroundings(state));
  // The service already answers with a public error here, so it passes through unconverted.
  if (!installed) co_return std::unexpected(installed.error());
  co_return installed->to_json();
}

std::expected<bool, bridge::CommandError> launch_at_login_status(lifecycle::LifecycleStatePtr state) {
  auto service = service_of(*state);
  if (!service) return std::unexpected(bridge::not_available_yet());
  auto enabled = service->launch_at_login_status();
  if (!enabled) return std::unexpected(to_public_error(enabled.error()));
  return *enabled;
}

std::expected<bool, bridge::CommandError> set_launch_at_login(lifecycle::LifecycleStatePtr state, bool enabled) {
  auto service = service_of(*state);
  auto context = state->settings.context(state->shortcuts_ready);
  if (!service || !context) return std::unexpected(bridge::not_available_yet());
  return service->set_launch_at_login(enabled, context->store, context->login_item);
}

asio::awaitable<void> startup_check(lifecycle::LifecycleStatePtr state) {
  auto service = service_of(*state);
  if (!service || !service->coordinator().has_channel()) co_return;
  auto settings = state->settings.get();
  // Unreadable settings count like a switched-off check: no request goes out.
  if (!settings || !settings->automatically_check_for_updates) co_return;
  auto status = co_await service->check_for_updates();
  if (!status) co_return;
  if (auto shell = state->desktop()) shell->emit(std::string(kLifecycleStatusEvent), status->to_json());
}

}  // namespace velmora::lifecycle
