#include "platform/linux/one_shot_run.h"

#include <asio/this_coro.hpp>

#include "core/async.h"

namespace velmora::platform::linux {

namespace cp = core::child_process;
using Kind = CaptureProviderError::Kind;

asio::awaitable<std::expected<RunOutcome, CaptureProviderError>> run_bounded_command_with_timeout(
    cp::Command command, std::chrono::steady_clock::duration timeout, Reservation reservation) {
  auto executor = co_await asio::this_coro::executor;
  ProcessSlot& slot = *reservation.slot;

  // Start and store the child in one locked section, so a cancel either comes
  // first (and nothing starts) or finds the child to kill.
  std::optional<cp::EventStream> events;
  std::optional<CaptureProviderError> refused = slot.with_state([&](ProcessState& state) -> std::optional<CaptureProviderError> {
    bool ours = state.busy && state.generation == reservation.generation;
    if (!ours || state.cancelled) {
      if (ours) {
        state.child.reset();
        state.busy = false;
        state.cancelled = false;
        state.owner.reset();
      }
      return Kind::cancelled;
    }
    if (state.child) return Kind::busy;
    auto child = cp::spawn_streaming(executor, command);
    if (!child) {
      state.busy = false;
      state.cancelled = false;
      state.owner.reset();
      return Kind::spawn_failed;
    }
    state.child = ChildHandle{child->process, std::move(child->stdin_fd)};
    events.emplace(std::move(child->events));
    return std::nullopt;
  });
  if (refused) co_return std::unexpected(*refused);

  auto deadline = core::async::deadline_after(timeout);
  auto collected = co_await core::async::until(cp::collect(*events, helper_output_limit), deadline);

  std::expected<RunOutcome, CaptureProviderError> result = std::unexpected(Kind::timed_out);
  if (collected && *collected) {
    result = RunOutcome{(*collected)->exit.success(), std::move((*collected)->output)};
  } else if (collected) {
    result = std::unexpected((*collected).error() == cp::CollectError::output_too_large ? Kind::output_too_large
                                                                                        : Kind::process_failed);
  }
  if (!result) slot.terminate();
  // Dropping the stream kills a child that has not ended yet and lets the pump
  // reap it; a finished child was reaped already.
  events.reset();
  if (slot.finish(reservation)) co_return std::unexpected(Kind::cancelled);
  co_return result;
}

}  // namespace velmora::platform::linux
