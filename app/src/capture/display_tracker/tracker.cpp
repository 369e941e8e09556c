#include "capture/capture_state.h"
#include "capture/display_tracker/tracker.h"

#include <mutex>
#include <system_error>
#include <thread>

#include "capture/accessibility/hit_test_job.h"

namespace velmora::capture::display_tracker {

namespace {

using bridge::CommandError;
using bridge::PublicErrorCode;

// Element events name what other applications show: they go to the overlays of
// the live capture session only, never to every window.
void emit_element_event(const capture::CaptureState& state, CaptureDesktop& desktop,
                        const AccessibilityElementEvent& event) {
  auto session = state.capture_session.id();
  if (session) (void)desktop.emit_to_capture_session(*session, kElementChanged, event.to_json());
}

void run_tracker(capture::CaptureStatePtr state, std::shared_ptr<CaptureDesktop> desktop) {
  auto latest_request = std::make_shared<std::atomic<std::uint64_t>>(0);
  auto requests = std::make_shared<Rendezvous>();
  std::thread worker;
  try {
    worker = std::thread([requests, latest_request, desktop, state] {
      auto tree = state->accessibility_tree;
      HitTest hit_test = [&](const AccessibilityHitTestRequest& request) {
        return tree ? capture::accessibility::blocking::hit_test(*tree, request) : desktop->hit_test(request);
      };
      ElementEmitter emit = [&](const AccessibilityElementEvent& event) { emit_element_event(*state, *desktop, event); };
      run_hit_test_worker(*requests, *latest_request, hit_test, emit);
    });
  } catch (const std::system_error&) {
    // Without a worker every hand-over is refused; the pointer is still followed.
  }

  auto pointer = desktop->open_pointer();
  // Without a pointer the next tracker would fail the same way at once, for as
  // long as the capture lasts; this run ends without starting another.
  const bool restart_check = pointer != nullptr;
  if (pointer) {
    TrackerPass pass(Clock::now());
    for (;;) {
      if (state->display_tracker_threads->closed() || !desktop->capture_overlays_exist()) break;
      auto context = state->active_context();
      if (!context) break;
      auto session = state->capture_session.id();
      std::optional<std::string> session_id;
      if (session) session_id = std::move(*session);
      std::unique_lock announcing(state->display_announcement);
      auto out = pass.run(Clock::now(), pointer->query(*context), *context, session_id, *latest_request);
      if (out.active_display_changed) {
        if (session_id) (void)state->capture_session.set_active_display(*session_id, *out.active_display_changed);
        if (out.focus_label) desktop->focus_overlay(*out.focus_label);
        (void)desktop->emit(kActiveDisplayChanged, core::json::Json(*out.active_display_changed));
      }
      announcing.unlock();
      if (out.pointer_report) (void)desktop->emit(kPointerTracked, out.pointer_report->to_json());
      if (out.hit_test) (void)requests->try_send(std::move(*out.hit_test));
      if (out.no_element) emit_element_event(*state, *desktop, *out.no_element);
      std::this_thread::sleep_for(kPassPeriod);
    }
  }

  // Cleared before the check, so a capture starting meanwhile either starts its
  // own tracker or is found here; never both.
  state->display_tracker_running.store(false);
  if (restart_check && desktop->capture_overlays_exist() && state->active_context()) ensure_active_display_tracker(state);
  requests->close();
  pointer.reset();
  if (worker.joinable()) worker.join();
}

}  // namespace

bool Rendezvous::try_send(AccessibilityHitTestRequest request) {
  {
    std::lock_guard lock(mutex_);
    if (closed_ || !waiting_ || slot_) return false;
    slot_ = std::move(request);
  }
  changed_.notify_all();
  return true;
}

std::optional<AccessibilityHitTestRequest> Rendezvous::receive() {
  std::unique_lock lock(mutex_);
  waiting_ = true;
  changed_.wait(lock, [&] { return closed_ || slot_.has_value(); });
  waiting_ = false;
  if (!slot_) return std::nullopt;
  return std::exchange(slot_, std::nullopt);
}

void Rendezvous::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

void run_hit_test_worker(Rendezvous& requests, const std::atomic<std::uint64_t>& latest_request,
                         const HitTest& hit_test, const ElementEmitter& emit) {
  AccessibilityElementStabilizer stabilizer;
  while (auto request = requests.receive()) {
    auto element = hit_test(*request);
    if (latest_request.load() != request->sequence) continue;
    if (element) {
      element->kind = platform::types::UiElementKind::web_element;
      element->display_id = request->display_id;
    }
    auto outcome = stabilizer.observe(request->display_id, std::move(element));
    if (std::holds_alternative<AccessibilityElementStabilizer::Unchanged>(outcome)) continue;
    AccessibilityElementEvent event{request->display_id, request->sequence, std::nullopt};
    if (auto* shown = std::get_if<platform::types::UiElementInfo>(&outcome)) event.element = std::move(*shown);
    emit(event);
  }
}

void ensure_active_display_tracker(const capture::CaptureStatePtr& state) {
  bool running = false;
  if (!state->display_tracker_running.compare_exchange_strong(running, true)) return;
  auto desktop = state->capture_desktop;
  auto threads = state->display_tracker_threads;
  if (!desktop || !threads->enter()) {
    state->display_tracker_running.store(false);
    return;
  }
  try {
    // run_tracker's parameters, the thread's last references to the state and
    // the desktop, are gone before the thread leaves.
    std::thread([threads, state, desktop = std::move(desktop)]() mutable {
      run_tracker(std::move(state), std::move(desktop));
      threads->leave();
    }).detach();
  } catch (const std::system_error&) {
    threads->leave();
    state->display_tracker_running.store(false);
  }
}

std::expected<bridge::Unit, CommandError> activate_capture_display(capture::CaptureStatePtr state,
                                                                    std::string display_id,
                                                                    std::uint64_t activation_token) {
  auto context = state->active_context();
  if (!context) return std::unexpected(context.error());
  bool listed = false;
  for (const auto& d : context->displays) listed = listed || d.id == display_id;
  if (!listed)
    return std::unexpected(
        CommandError(PublicErrorCode::capture_unavailable, "The pointer moved outside the active capture displays.", true));
  auto desktop = state->capture_desktop;
  std::lock_guard announcing(state->display_announcement);
  // Whether the tracker follows the pointer itself and moves the keyboard with it.
  bool followed = false;
  if (desktop) {
    if (auto source = desktop->open_pointer(); source && source->live()) {
      followed = true;
      if (auto pointer = source->query(*context)) {
        const DisplayInfo* under = display_at(context->displays, *pointer);
        // The request came from a display the pointer has already left.
        if (under == nullptr || under->id != display_id) return bridge::Unit{};
      }
    }
  }
  auto& stored = state->capture_activation_token;
  std::uint64_t current = stored.load();
  for (;;) {
    if (activation_token <= current) return bridge::Unit{};
    if (stored.compare_exchange_weak(current, activation_token)) break;
  }
  auto session = state->capture_session.id();
  if (session) (void)state->capture_session.set_active_display(*session, display_id);
  if (!desktop || !desktop->emit(kActiveDisplayChanged, core::json::Json(display_id)))
    return std::unexpected(
        CommandError(PublicErrorCode::capture_unavailable, "The active capture display could not be updated.", true));
  // Where the pages' pointer is the only news of the pointer (a Wayland
  // session), the keyboard moves with it as the tracker moves it elsewhere:
  // else it stays on the overlay chosen at the start, and the compositor gives
  // it back there whenever it rearranges that output's surfaces (a recording's
  // start), away from the area selected on another output.
  if (!followed && session) {
    if (auto label = overlay_label(*session, display_id)) desktop->focus_overlay(*label);
  }
  return bridge::Unit{};
}

}  // namespace velmora::capture::display_tracker
