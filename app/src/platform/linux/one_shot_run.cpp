#include "platform/linux/one_shot_run.h"

#include <asio/this_coro.hpp>

#include "core/async.h"
#include "platform/linux/helper_stderr.h"

namespace velmora::platform::linux {

namespace cp = core::child_process;
using Kind = CaptureProviderError::Kind;

namespace {

// Reads what a killed child still reports until it has been reaped, its last
// diagnostics to the log. Its own children may hold the pipes open longer; they
// are not waited for.
asio::awaitable<void> reaped(cp::EventStream& events, HelperStderr& diagnostics) {
  while (auto event = co_await events.next()) {
    if (event->kind == cp::Event::Kind::stderr_chunk) diagnostics.feed(event->bytes);
    if (event->kind == cp::Event::Kind::terminated) co_return;
  }
}

}  // namespace

asio::awaitable<std::expected<RunOutcome, CaptureProviderError>> run_bounded_command_with_timeout(
    cp::Command command, std::chrono::steady_clock::duration timeout, Reservation reservation) {
  auto executor = co_await asio::this_coro::executor;
  ProcessSlot& slot = *reservation.slot;

  // Start and store the child in one locked section, so a cancel either comes
  // first (and nothing starts) or finds the child to kill.
  std::optional<cp::EventStream> events;
  pid_t pid = 0;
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
    pid = child->process->pid();
    state.child = ChildHandle{child->process, std::move(child->stdin_fd)};
    events.emplace(std::move(child->events));
    return std::nullopt;
  });
  if (refused) co_return std::unexpected(*refused);

  // The helper's own diagnostics go to our log as they come, a killed run's too.
  HelperStderr diagnostics(pid);
  auto relay = [&diagnostics](std::string_view chunk) { diagnostics.feed(chunk); };
  auto deadline = core::async::deadline_after(timeout);
  auto collected = co_await core::async::until(cp::collect(*events, helper_output_limit, relay), deadline);

  std::expected<RunOutcome, CaptureProviderError> result = std::unexpected(Kind::timed_out);
  if (collected && *collected) {
    result = RunOutcome{(*collected)->exit.success(), std::move((*collected)->output)};
  } else if (collected) {
    result = std::unexpected((*collected).error() == cp::CollectError::output_too_large ? Kind::output_too_large
                                                                                        : Kind::process_failed);
  }
  if (!result) {
    slot.terminate(reservation);
    // The slot is freed only once the killed helper has been reaped: until
    // then it is still one of ours, and the next run must not start beside it.
    co_await reaped(*events, diagnostics);
  }
  events.reset();
  if (slot.finish(reservation)) co_return std::unexpected(Kind::cancelled);
  co_return result;
}

}  // namespace velmora::platform::linux
