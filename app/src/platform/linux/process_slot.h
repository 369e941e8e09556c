#pragma once
// The cancellable slot for one helper child at a time.
//
// A reservation is tagged with its owner and a generation number. A run works
// only under the reservation it was given, and finishes and kills only under
// that one. A cancel kills the child but leaves it in the slot, so an abort never
// frees a slot whose helper is still being reaped: the run that owns the child
// finishes the reservation once it has ended. So a late finish or kill of an old
// run can neither free the slot under a running helper, nor wipe a newer
// reservation, nor kill the next run's helper.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/async.h"
#include "core/child_process.h"
#include "core/unique_fd.h"
#include "platform/desktop.h"

namespace velmora::platform::linux {

using desktop::CaptureProviderError;

// A running helper as a slot holds it: it can be killed, and dropping it closes
// the child's standard input without killing it.
struct ChildHandle {
  std::shared_ptr<core::child_process::Process> process;
  core::UniqueFd stdin_fd;

  void kill() const {
    if (process) process->kill();
  }
};

struct ProcessState {
  std::optional<std::string> owner;
  // Only while busy; a killed child stays until its run has reaped it.
  std::optional<ChildHandle> child;
  bool busy = false;
  bool cancelled = false;
  std::uint64_t generation = 0;  // of the current (or last) reservation
  // Fired by cancel_for_owner, so a wait (for the capture worker, say) can end
  // at the cancel rather than notice it afterwards.
  std::shared_ptr<core::async::CancellationSource> cancel_signal;
};

class ProcessSlot;

// One reservation of a slot, handed from `begin` to the run that uses it.
struct Reservation {
  std::shared_ptr<ProcessSlot> slot;
  std::uint64_t generation = 0;
  std::shared_ptr<core::async::CancellationSource> cancel_signal;
};

class ProcessSlot : public std::enable_shared_from_this<ProcessSlot> {
 public:
  static std::shared_ptr<ProcessSlot> create() { return std::shared_ptr<ProcessSlot>(new ProcessSlot()); }

  // Reserves the slot; Busy when it is reserved already.
  std::expected<Reservation, CaptureProviderError> begin(std::optional<std::string_view> owner);

  // Cancels the reservation (of `owner`, or any when none is given) and kills its
  // child, if one runs; the child stays in the slot for its run to reap. True
  // when it cancelled something.
  bool cancel_for_owner(std::optional<std::string_view> owner);

  // Ends a reservation from outside a run (a capture that gives up before its
  // run). Leaves a slot alone while a child runs in it: that run will finish it.
  // Returns the cancelled flag it found.
  bool finish_for_owner(std::optional<std::string_view> owner);

  // Ends `reservation` if it is still the current one: drops the child handle
  // without killing it and clears the state. Returns whether it had been
  // cancelled; a reservation that is no longer current counts as cancelled.
  bool finish(const Reservation& reservation);

  // Kills the child of `reservation` if it is still the current one; the child,
  // the flags and the owner stay until the run finishes.
  void terminate(const Reservation& reservation);

  // Runs `f` with the state locked. Never await inside.
  template <class F>
  auto with_state(F&& f) {
    std::lock_guard lock(mutex_);
    return f(state_);
  }

 private:
  ProcessSlot() = default;
  static bool owner_matches(const ProcessState& state, std::optional<std::string_view> owner);

  std::mutex mutex_;
  ProcessState state_;  // guarded by mutex_
};

}  // namespace velmora::platform::linux
