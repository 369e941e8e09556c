/*
 * Holds back the exit callback while a recording is active. Without one, quit_after_recording
 * calls it directly on the caller's thread; otherwise a detached coroutine on the given executor
 * asks for the stop, polls the phase and calls exit from there.
 */
#include "startup/quit.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "core/log.h"

namespace velmora::startup {
namespace {

asio::awaitable<void> wait_then_exit(RecordingControl control, std::function<void()> exit, QuitTiming timing) {
  const auto deadline = std::chrono::steady_clock::now() + timing.deadline;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  bool stop_sent = false;
  while (recording_active(control.status())) {
    // Asked again on each poll until accepted, then not repeated. The request comes before the
    // deadline check, so even a zero deadline asks once.
    if (!stop_sent && control.request_stop) stop_sent = control.request_stop();
    if (std::chrono::steady_clock::now() >= deadline) {
      core::log::line("quit-recording-timeout");
      break;
    }
    timer.expires_after(timing.poll);
    co_await timer.async_wait(asio::use_awaitable);
  }
  exit();
}

}  // namespace

bool recording_active(const recording::RecordingProvider::Status& status) {
  using recording::types::RecordingPhase;
  // The outer layer is empty for an unreadable status, the inner one when there is no recording;
  // both must hold a value before the double dereference below.
  if (!status || !status->has_value()) return false;
  const RecordingPhase phase = **status;
  return phase != RecordingPhase::idle && phase != RecordingPhase::completed && phase != RecordingPhase::failed;
}

void quit_after_recording(RecordingControl control, asio::any_io_executor executor, std::function<void()> exit,
                          QuitTiming timing) {
  if (!control.status || !recording_active(control.status())) {
    exit();
    return;
  }
  asio::co_spawn(executor, wait_then_exit(std::move(control), std::move(exit), timing), asio::detached);
}

}  // namespace velmora::startup
