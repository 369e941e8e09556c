/*
 * Runs a helper process and returns either its exit result with the collected output, or one error
 * value. Both public entry points reach the same coroutine, which races output collection against
 * a deadline and a cancellation source. Losing that race, or failing to collect the output, leads
 * to a kill and a short wait for the child's end. A separate function turns the error values into
 * what a page is told.
 */
#include "platform/bounded_run.h"

#include <asio/co_spawn.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/this_coro.hpp>

namespace velmora::platform {

namespace cp = core::child_process;
using velmora::bridge::CommandError;
using velmora::bridge::PublicErrorCode;

// A cancelled run carries `InvalidRequest`, so it reads as an invalid target here. The four
// failures that leave by `break` share the last answer.
CommandError map_editor_provider_error(VideoEditorProviderError error) {
  switch (error) {
    case VideoEditorProviderError::Unsupported:
      return {PublicErrorCode::recording_unsupported, "Video editing is not supported on this platform yet.", false};
    case VideoEditorProviderError::InvalidRequest:
      return {PublicErrorCode::invalid_target, "The recording is not a valid video editing source.", true};
    case VideoEditorProviderError::Unavailable:
    case VideoEditorProviderError::InvalidResponse:
    case VideoEditorProviderError::ResponseTooLarge:
    case VideoEditorProviderError::TimedOut:
      break;
  }
  return {PublicErrorCode::output_failed, "The recording could not be opened for video editing.", true};
}

namespace {

// Reads what a killed child still reports until it has ended.
asio::awaitable<bool> drain(cp::EventStream& events) {
  while (auto event = co_await events.next()) {
    if (event->kind == cp::Event::Kind::terminated) co_return true;
  }
  co_return true;
}

asio::awaitable<RunResult> race_child(cp::Command command, std::chrono::steady_clock::duration timeout,
                                      std::shared_ptr<core::async::CancellationSource> cancel) {
  using namespace asio::experimental::awaitable_operators;
  auto executor = co_await asio::this_coro::executor;
  cp::SpawnOptions options;
  options.stdin_mode = cp::Stream::discard;
  auto child = cp::spawn_streaming(executor, command, options);
  if (!child) co_return std::unexpected(VideoEditorProviderError::Unavailable);
  auto& events = child->events;

  const auto deadline = core::async::deadline_after(timeout);
  // Index 0 means that collection ended or the deadline passed, index 1 that the cancel came
  // first. Within index 0, an empty `collected` is the time-out; a filled one holds the output or
  // a collect error.
  auto raced = co_await (core::async::until(cp::collect(events, kEditorOutputLimit), deadline) || cancel->wait());

  VideoEditorProviderError failure = VideoEditorProviderError::InvalidRequest;  // cancelled
  if (raced.index() == 0) {
    auto& collected = std::get<0>(raced);
    // A failing exit code is still an outcome: the caller gets the output with `exit_success`
    // false, not an error.
    if (collected && *collected) co_return RunOutcome{(*collected)->exit.success(), std::move((*collected)->output)};
    failure = !collected ? VideoEditorProviderError::TimedOut
              : collected->error() == cp::CollectError::output_too_large ? VideoEditorProviderError::ResponseTooLarge
                                                                           : VideoEditorProviderError::InvalidResponse;
  }
  // Kill before draining, or a child that is still running could use up the whole grace time.
  // `failure` is returned even if the child outlives that wait.
  child->process->kill();
  co_await core::async::until(drain(events), core::async::deadline_after(kExitGrace));
  co_return std::unexpected(failure);
}

}  // namespace

asio::awaitable<RunResult> run_bounded_cancellable(cp::Command command, std::chrono::steady_clock::duration timeout,
                                                   std::shared_ptr<core::async::CancellationSource> cancel) {
  if (cancel->cancelled()) co_return std::unexpected(VideoEditorProviderError::InvalidRequest);
  // `||` cancels the loser from whichever thread its winner finished on; on a
  // pool that would run the cancel beside the loser's own handler. One strand
  // keeps the output, the deadline, the cancel and the kill in one line.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  co_return co_await asio::co_spawn(strand, race_child(std::move(command), timeout, std::move(cancel)),
                                    asio::use_awaitable);
}

asio::awaitable<RunResult> run_bounded(cp::Command command, std::chrono::steady_clock::duration timeout) {
  // No other code holds this source, so its wait cannot win the race and the deadline alone bounds
  // the run.
  auto never = core::async::CancellationSource::create();
  co_return co_await run_bounded_cancellable(std::move(command), timeout, std::move(never));
}

}  // namespace velmora::platform
