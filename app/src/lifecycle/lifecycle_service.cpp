/*
 * Combines the update coordinator and the login item into one status, and carries out
 * installations and login-item changes. An installation passes its checks in order while holding
 * the coordinator's gate, takes the pending update, installs it, and asks for a restart only if no
 * recording or export is running by then. A login-item change touches the system first and the
 * stored setting second, and is undone when saving fails.
 */
#include "lifecycle/lifecycle_service.h"

#include <variant>

#include "recording/provider_error.h"
#include "recording/types/snapshot.h"

namespace velmora::lifecycle {

namespace {

// A recording that is neither idle, completed nor failed is active.
bool recording_active(const std::optional<recording::types::RecordingPhase>& phase) {
  // No phase at all counts as not recording.
  return phase && !recording::types::is_settled(*phase);
}

}  // namespace

std::expected<LifecycleStatus, LifecycleError> LifecycleService::status() const {
  UpdateStatus update = coordinator_->status();
  if (!login_) return std::unexpected(LifecycleError::LoginItem);
  auto enabled = login_->is_enabled();
  // An unreadable login item fails the whole status, even though the update half is already known.
  if (!enabled) return std::unexpected(LifecycleError::LoginItem);
  return LifecycleStatus{std::move(update), *enabled};
}

asio::awaitable<std::expected<LifecycleStatus, LifecycleError>> LifecycleService::check_for_updates() {
  co_await coordinator_->check();
  co_return status();
}

asio::awaitable<std::expected<LifecycleStatus, bridge::CommandError>> LifecycleService::install_update(
    bool confirmed, InstallSurroundings around) {
  using Answer = std::expected<LifecycleStatus, bridge::CommandError>;
  auto refuse = [](LifecycleError error) -> Answer { return std::unexpected(to_public_error(error)); };
  if (!confirmed) co_return refuse(LifecycleError::ConfirmationMissing);
  // The gate lives in this local until the coroutine ends, so it stays held across the download
  // and the restart decision.
  auto gate = coordinator_->try_gate();
  if (!gate) co_return refuse(LifecycleError::OperationInProgress);

  auto before = around.recording_status();
  if (!before) co_return refuse(LifecycleError::LoginItem);
  if (recording_active(*before) || around.running_jobs() != 0) co_return refuse(LifecycleError::RecordingBusy);

  // Taken only after the activity checks, so a refusal because of a running recording leaves the
  // update pending.
  TakeOutcome taken = coordinator_->take_pending();
  if (std::holds_alternative<StateUnavailable>(taken)) co_return refuse(LifecycleError::LoginItem);
  if (std::holds_alternative<NothingPending>(taken)) co_return refuse(LifecycleError::NoPendingUpdate);
  if (auto* update = std::get_if<TakenUpdate>(&taken)) {
    bool installed = co_await coordinator_->install(std::move(update->update), around.emit_progress);
    if (!installed) co_return refuse(LifecycleError::InstallationFailed);
  }

  auto answer = status();
  if (!answer) co_return refuse(answer.error());
  auto after = around.recording_status();
  if (!after) co_return std::unexpected(recording::map_recording_error(after.error()));
  // A recording or export that began during the download leaves the restart
  // to a later call.
  if (!recording_active(*after) && around.running_jobs() == 0) around.restart();
  co_return std::move(*answer);
}

std::expected<bool, LifecycleError> LifecycleService::launch_at_login_status() const {
  if (!login_) return std::unexpected(LifecycleError::LoginItem);
  auto enabled = login_->is_enabled();
  if (!enabled) return std::unexpected(LifecycleError::LoginItem);
  return *enabled;
}

std::expected<bool, bridge::CommandError> LifecycleService::set_launch_at_login(bool enabled,
                                                                                 settings::SettingsStore& store,
                                                                                 settings::LoginItemBackend& item) const {
  // Taken before the read and kept until return, so that reading, changing, saving and a possible
  // undo form one turn.
  settings::SavingTurn turn = store.begin_saving();
  auto document = store.get();
  if (!document) {
    return std::unexpected(
        bridge::CommandError(bridge::PublicErrorCode::internal, "Velmora could not update its local settings.", true));
  }
  auto current = launch_at_login_status();
  if (!current) return std::unexpected(to_public_error(current.error()));
  const bool changes = enabled != *current;
  if (changes) {
    if (auto set = item.set_enabled(enabled); !set) return std::unexpected(to_public_error(LifecycleError::LoginItem));
  }
  // Saved even when the item did not change: with the item already on and the stored setting off,
  // a call with true skips set_enabled but still brings the setting into line.
  document->launch_at_login = enabled;
  if (!store.save(*document, turn)) {
    // The item follows the stored setting; a failed undo is no worse than the failed save.
    if (changes) (void)item.set_enabled(*current);
    return std::unexpected(to_public_error(LifecycleError::LoginItem));
  }
  return enabled;
}

}  // namespace velmora::lifecycle
