/*
 * Moves one update through checking, available, downloading, installing and ready to restart, with
 * every change made under the runtime lock. A check stores the found release as pending; an
 * installation takes it out, hands it to the backend and puts it back on failure. Check takes the
 * gate itself, while the installing caller must hold it from before take_pending until install
 * ends.
 */
#include "lifecycle/update_coordinator.h"

#include <chrono>

#include "lifecycle/update_progress.h"

namespace velmora::lifecycle {

namespace {

std::int64_t wall_clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// In these phases a check must not start, since it would overwrite the installation's progress or
// forget that a restart is due.
bool settled_by_install(UpdatePhase phase) {
  return phase == UpdatePhase::downloading || phase == UpdatePhase::installing ||
         phase == UpdatePhase::readyToRestart;
}

}  // namespace

UpdateStatus unavailable_status() {
  UpdateStatus status;
  status.phase = UpdatePhase::error;
  status.error_message = "Update status is temporarily unavailable.";
  return status;
}

UpdateCoordinator::UpdateCoordinator(std::shared_ptr<UpdateBackend> backend, std::optional<UpdateChannelConfig> channel,
                                     std::string current_version, Clock clock)
    : backend_(std::move(backend)), channel_(std::move(channel)), clock_(clock ? std::move(clock) : wall_clock_ms) {
  UpdateRuntimeState initial;
  initial.status.current_version = std::move(current_version);
  initial.status.channel_available = channel_.has_value();
  initial.status.phase = channel_ ? UpdatePhase::idle : UpdatePhase::disabled;
  runtime_ = std::make_shared<UpdateRuntime>(std::move(initial));
}

UpdateStatus UpdateCoordinator::status() const {
  return runtime_->with_lock([](UpdateRuntimeState& s) { return s.status; }).value_or(unavailable_status());
}

asio::awaitable<void> UpdateCoordinator::check() {
  if (!channel_) co_return;
  auto gate = gate_->try_lock();
  // Waiting and then returning gives the caller a settled status without a second request; the
  // guard obtained is released at once.
  if (!gate) {
    // Another operation runs: its outcome is the answer.
    auto waited = co_await gate_->lock();
    co_return;
  }
  auto started = runtime_->with_lock([](UpdateRuntimeState& s) {
    if (settled_by_install(s.status.phase)) return false;
    s.pending.reset();
    s.status.phase = UpdatePhase::checking;
    s.status.update_version.reset();
    s.status.notes.reset();
    s.status.progress_percent.reset();
    s.status.error_message.reset();
    return true;
  });
  // A broken lock yields no value and counts as a refusal, so the backend is not called.
  if (!started.value_or(false)) co_return;
  // Read before the request, so the stored time is when the check began, and a failed check
  // records it too.
  const std::int64_t checked_at = clock_();

  auto outcome = co_await backend_->check(*channel_);
  runtime_->with_lock([&](UpdateRuntimeState& s) {
    s.status.last_checked_at_ms = checked_at;
    s.status.progress_percent.reset();
    s.pending.reset();
    s.status.update_version.reset();
    s.status.notes.reset();
    s.status.error_message.reset();
    if (!outcome) {
      s.status.phase = UpdatePhase::error;
      s.status.error_message = std::string(kCheckFailed);
    } else if (!*outcome) {
      s.status.phase = UpdatePhase::upToDate;
    } else {
      PendingUpdate& found = **outcome;
      s.status.phase = UpdatePhase::available;
      s.status.update_version = found.version;
      s.status.notes = bounded_notes(found.notes.value_or(""));
      // Moved last, because version and notes are read from `found` above.
      s.pending = std::move(found);
    }
  });
}

// Taking the release and entering downloading happen under one lock, so no reader sees one without
// the other. A repeated call finds nothing pending unless a failed installation put the release
// back.
TakeOutcome UpdateCoordinator::take_pending() {
  auto taken = runtime_->with_lock([](UpdateRuntimeState& s) -> TakeOutcome {
    if (s.status.phase == UpdatePhase::readyToRestart) return AlreadyInstalled{};
    if (!s.pending) return NothingPending{};
    TakenUpdate out{std::move(*s.pending)};
    s.pending.reset();
    s.status.phase = UpdatePhase::downloading;
    s.status.progress_percent = 0;
    s.status.error_message.reset();
    return out;
  });
  if (!taken) return StateUnavailable{};
  return std::move(*taken);
}

asio::awaitable<bool> UpdateCoordinator::install(PendingUpdate update, std::function<void(const UpdateProgress&)> emit) {
  // The reporter holds the runtime itself: it must stay valid for as long as
  // the backend may call it.
  ProgressReporter reporter = [runtime = runtime_, emit = std::move(emit)](std::uint64_t received,
                                                                           std::optional<std::uint64_t> total) {
    // There is a percentage only for a known, nonzero total, which makes reading `*total` below
    // valid. 50 of 200 bytes stores 25; 200 of 200 stores 100 and enters installing. With an
    // unknown total the state stays as it is, but the event is still emitted.
    if (auto percent = progress_percent(received, total)) {
      runtime->with_lock([&](UpdateRuntimeState& s) {
        s.status.progress_percent = *percent;
        if (received >= *total) s.status.phase = UpdatePhase::installing;
      });
    }
    // Called after the lock is released, so a callback that reads the status does not lock the
    // runtime twice.
    if (emit) emit(progress_event(received, total));
  };
  // Copied before the move below, since the backend takes the release over and a failure needs it
  // again.
  PendingUpdate kept = update;
  auto installed = co_await backend_->install(std::move(update), std::move(reporter));
  if (!installed) {
    runtime_->with_lock([&](UpdateRuntimeState& s) {
      // Kept so that the user can retry without checking again.
      s.pending = std::move(kept);
      s.status.phase = UpdatePhase::error;
      s.status.progress_percent.reset();
      s.status.error_message = std::string(kInstallFailed);
    });
    co_return false;
  }
  update_status();
  co_return true;
}

// Sets 100 outright, because a download of unknown size never moved the percentage from 0.
void UpdateCoordinator::update_status() {
  runtime_->with_lock([](UpdateRuntimeState& s) {
    s.status.phase = UpdatePhase::readyToRestart;
    s.status.progress_percent = 100;
    s.status.error_message.reset();
  });
}

}  // namespace velmora::lifecycle
