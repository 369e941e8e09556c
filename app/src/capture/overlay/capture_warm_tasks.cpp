/*
 * Keeps one hidden capture window loaded ahead of time, so that a capture start can take it over
 * instead of building one. After a delay a slot is reserved in the shared capture_warm state, a
 * window is created for it and a retirement task watches it. The window's page waits in
 * capture_warm_ready until begin_capture_impl activates the slot with a real route, then confirms
 * through capture_warm_bound. Text recognition is warmed separately, after its own delay.
 */
#include "capture/overlay/capture_warm_tasks.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>

#include "capture/capture_state.h"
#include "core/async.h"
#include "core/uuid.h"

namespace velmora::capture::overlay {
namespace {

CommandError warm_unavailable() { return capture_unavailable("The capture warm window is unavailable."); }

// Detached: nobody awaits the task or sees its result, so each task deals with its own failures.
void spawn(const CaptureServices& services, asio::awaitable<void> task) {
  asio::co_spawn(services.tasks, std::move(task), asio::detached);
}

// False when the application closed first. The closing signal is the frame's
// own, and both waits are named before the co_await: g++ 12 mishandles
// temporaries of an awaited full-expression.
asio::awaitable<bool> after(std::shared_ptr<core::async::CancellationSource> closing,
                            std::chrono::milliseconds delay) {
  using namespace asio::experimental::awaitable_operators;
  if (closing->cancelled()) co_return false;
  auto slept = core::async::sleep_until(core::async::deadline_after(delay));
  auto closed = closing->wait();
  auto waited = co_await (std::move(slept) || std::move(closed));
  // Index 0 means the sleep ended first. The second test covers a cancellation that arrives just
  // as the delay runs out.
  co_return waited.index() == 0 && !closing->cancelled();
}

asio::awaitable<void> warm_after_delay(CaptureStatePtr state) {
  auto& services = *state->capture_services;
  if (!co_await after(services.closing, services.timings.prewarm_delay)) co_return;
  co_await run_capture_warm(state);
}

asio::awaitable<void> prewarm_worker(CaptureStatePtr state) { co_await state->capture_services->helper->prewarm_worker(); }

asio::awaitable<void> retirement_task(CaptureStatePtr state, std::string label, capture::warm::SignalChannel::Receiver signal) {
  const auto limit = state->capture_services->timings.warm_retirement;
  CaptureWindows& windows = *state->capture_services->windows;
  for (;;) {
    // Each pass waits a fresh full limit, five minutes by default (300'000 ms). An empty result
    // means that the time ran out without a signal.
    auto closed = co_await core::async::until(signal.receive(), core::async::deadline_after(limit));
    if (closed) co_return;  // the slot was emptied, activated or replaced
    if (!state->capture_warm.retire(label)) continue;  // leased, retiring or gone: look again later
    auto labels = windows.labels();
    if (std::find(labels.begin(), labels.end(), label) == labels.end()) {
      state->capture_warm.remove(label);
    } else if (windows.destroy(label)) {
      state->capture_warm.finish_retirement(label);
    } else {
      // The destroy could not be posted, so the slot is put back and the next pass tries again
      // after another full limit.
      state->capture_warm.restore(label);
    }
  }
}

asio::awaitable<void> ocr_warm(CaptureStatePtr state) {
  auto& services = *state->capture_services;
  if (!co_await after(services.closing, services.timings.ocr_warm_delay)) co_return;
  // Tested after the delay, since a capture or recording may have begun during it.
  if (state->capture_starting.load() || recording_in_progress(*state)) co_return;
  co_await state->capture_services->helper->warm_text_recognition();
}

}  // namespace

bool recording_in_progress(capture::CaptureState& state) { return state.recording_in_progress(); }

void schedule_capture_warm(const CaptureStatePtr& state) {
  if (!state || !state->capture_services) return;
  spawn(*state->capture_services, warm_after_delay(state));
}

asio::awaitable<void> run_capture_warm(CaptureStatePtr state) {
  auto& services = *state->capture_services;
  if (state->capture_starting.load()) co_return;
  if (recording_in_progress(*state)) co_return;
  // Any window with the capture prefix stops the warm-up, an earlier warm window included.
  for (const auto& label : services.windows->labels())
    if (label.starts_with(kCaptureLabelPrefix)) co_return;
  auto display_id = services.windows->main_display_id();
  if (!display_id) co_return;
  // Spawned rather than awaited, so the window does not wait for the worker; it runs even if the
  // reservation below fails.
  spawn(services, prewarm_worker(state));
  std::string session_id = core::Uuid::v4().to_string();
  auto label = overlay_label(session_id, *display_id);
  if (!label) co_return;
  // Reserved before the window exists, because its page finds the slot by label once it loads. A
  // failed creation must remove it again.
  if (!state->capture_warm.reserve(capture::warm::Reservation{session_id, *display_id, *label})) co_return;
  std::string route(kPrewarmRoute);
  // One point in size for now; the start that leases the window gives it the display's frame.
  PanelResult<> created = co_await services.windows->create(*label, std::move(route), PointsFrame{0, 0, 1, 1});
  if (!created) {
    state->capture_warm.remove(*label);
    co_return;
  }
  schedule_capture_warm_retirement(state, *label);
}

void schedule_capture_warm_retirement(const CaptureStatePtr& state, std::string label) {
  auto signal = state->capture_warm.retirement(label);
  if (!signal) return;
  spawn(*state->capture_services, retirement_task(state, std::move(label), std::move(*signal)));
}

void schedule_ocr_warm(const CaptureStatePtr& state) {
  if (!state || !state->capture_services) return;
  spawn(*state->capture_services, ocr_warm(state));
}

asio::awaitable<CaptureResult<std::string>> capture_warm_ready(bridge::CallingWindow caller, CaptureStatePtr state) {
  auto route = state->capture_warm.ready(caller.label);
  if (!route) co_return std::unexpected(warm_unavailable());
  // Suspends until a start delivers the route; a channel that ends without one becomes an error
  // for the page.
  std::optional<std::string> delivered = co_await route->receive();
  if (!delivered) co_return std::unexpected(warm_unavailable());
  co_return std::move(*delivered);
}

// The start waits for this confirmation only up to warm_bound_wait, 2000 ms by default, then
// cancels the binding and navigates the window itself.
CaptureResult<Unit> capture_warm_bound(bridge::CallingWindow caller, CaptureStatePtr state) {
  if (!state->capture_warm.bound(caller.label)) return std::unexpected(warm_unavailable());
  return Unit{};
}

}  // namespace velmora::capture::overlay
