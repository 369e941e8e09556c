/*
 * Keeps the state of one helper run behind a mutex. begin marks the slot busy and hands out a
 * Reservation stamped with a new generation; the other calls act only while the slot is busy and
 * the owner or generation still matches. Processes are killed and signals fired after the lock is
 * released, on shared pointers copied out under it.
 */
#include "platform/linux/process_slot.h"

namespace velmora::platform::linux {

// No owner given matches any reservation; a given owner cannot match a reservation that was begun
// without one.
bool ProcessSlot::owner_matches(const ProcessState& state, std::optional<std::string_view> owner) {
  if (!owner) return true;
  return state.owner && *state.owner == *owner;
}

std::expected<Reservation, CaptureProviderError> ProcessSlot::begin(std::optional<std::string_view> owner) {
  std::lock_guard lock(mutex_);
  if (state_.busy) return std::unexpected(CaptureProviderError::Kind::busy);
  state_.busy = true;
  state_.cancelled = false;
  state_.owner = owner ? std::optional<std::string>(std::string(*owner)) : std::nullopt;
  // Makes earlier reservations stale: once 1 is finished and 2 begun, a finish or terminate
  // carrying 1 changes nothing.
  ++state_.generation;
  state_.cancel_signal = core::async::CancellationSource::create();
  return Reservation{shared_from_this(), state_.generation, state_.cancel_signal};
}

bool ProcessSlot::cancel_for_owner(std::optional<std::string_view> owner) {
  std::shared_ptr<core::child_process::Process> process;
  std::shared_ptr<core::async::CancellationSource> signal;
  {
    std::lock_guard lock(mutex_);
    if (!state_.busy || !owner_matches(state_, owner)) return false;
    state_.cancelled = true;
    if (state_.child) process = state_.child->process;
    signal = state_.cancel_signal;
  }
  // Killed outside the lock; the run that owns the child reaps it and then
  // frees the slot.
  if (process) process->kill();
  if (signal) signal->cancel();
  return true;
}

bool ProcessSlot::finish_for_owner(std::optional<std::string_view> owner) {
  std::lock_guard lock(mutex_);
  if (!state_.busy || !owner_matches(state_, owner)) return false;
  bool was_cancelled = state_.cancelled;
  // The slot stays busy here, with its cancelled flag kept for the finish that follows.
  if (state_.child) return was_cancelled;
  state_.busy = false;
  state_.cancelled = false;
  state_.owner.reset();
  return was_cancelled;
}

bool ProcessSlot::finish(const Reservation& reservation) {
  // Declared before the lock, so it is destroyed after the mutex is released and the child's
  // standard input is closed outside the lock.
  std::optional<ChildHandle> dropped;
  std::lock_guard lock(mutex_);
  if (!state_.busy || state_.generation != reservation.generation) return true;
  bool was_cancelled = state_.cancelled;
  dropped = std::move(state_.child);
  state_.child.reset();
  state_.busy = false;
  state_.cancelled = false;
  state_.owner.reset();
  return was_cancelled;
}

void ProcessSlot::terminate(const Reservation& reservation) {
  std::shared_ptr<core::child_process::Process> process;
  {
    std::lock_guard lock(mutex_);
    if (!state_.busy || state_.generation != reservation.generation || !state_.child) return;
    process = state_.child->process;
  }
  if (process) process->kill();
}

}  // namespace velmora::platform::linux
