/*
 * Runs the life of capture overlays: placing them, showing them together once their pages are
 * ready, keeping one as an editor, and tearing them down. Pages report through
 * capture_overlay_ready, and the claim it receives decides whether that call presents the whole
 * set. Afterwards either destroy_capture_windows ends the selection, or retain_capture_overlay
 * keeps one window whose page later calls capture_editor_ready. The destroy hook finishes cleanup
 * for windows that go away, taking the session from the label because the active session may
 * already be cleared or different.
 */
#include "capture/overlay/capture_overlays.h"

#include <algorithm>
#include <cmath>

#include <asio/post.hpp>

#include "capture/display_tracker/tracker.h"
#include "capture/hdr/app_store.h"
#include "capture/overlay/capture_warm_tasks.h"
#include "capture/session/session_commands.h"
#include "commands/app_state.h"
#include "core/log.h"
#include "core/uuid.h"

namespace velmora::capture::overlay {
namespace {

using bridge::PublicErrorCode;
using Claim = capture::capture_session::PresentationClaim;

// May be null, so callers test the result before using windows, dock or pool.
CaptureServices* services_of(commands::AppState& state) { return state.capture_services.get(); }

bool is_editor(commands::AppState& state, std::string_view label) {
  auto* services = services_of(state);
  return services && services->dock && services->dock->state().contains(std::string(label));
}

// Removes the session's frozen frames and their folders. Callers may be on the
// main thread (the destroy hook, the synchronous close), so the file work goes
// to the blocking pool when there is one.
void release_frames(commands::AppState& state, const std::string& session_id) {
  auto* services = services_of(state);
  if (!services || !services->blocking) {
    // Without services or a pool the cleanup runs here, on the calling thread.
    state.frozen_captures.cleanup_group(session_id, state.sessions);
    return;
  }
  // The job copies the session id but only refers to state, which must still exist when the pool
  // runs it.
  asio::post(services->blocking, [&state, session_id] { state.frozen_captures.cleanup_group(session_id, state.sessions); });
}

}  // namespace

CommandError capture_unavailable(std::string message) {
  return CommandError(PublicErrorCode::capture_unavailable, std::move(message), true);
}

// Warm windows and editors can carry the same prefix, so the prefix alone is not enough. Leaving
// them out keeps a teardown of the selection from destroying an open editor.
bool is_capture_overlay(commands::AppState& state, std::string_view label) {
  if (label.size() <= kCaptureLabelPrefix.size() || !label.starts_with(kCaptureLabelPrefix)) return false;
  return !state.capture_warm.owns(label) && !is_editor(state, label);
}

// Returns a list of its own, so callers can close windows while looping over it.
std::vector<std::string> existing_capture_windows(commands::AppState& state, CaptureWindows& windows) {
  std::vector<std::string> out;
  for (auto& label : windows.labels()) {
    if (is_capture_overlay(state, label)) out.push_back(std::move(label));
  }
  return out;
}

// The window is surfaced only after it covers its display; without a frame the covering step is
// skipped. The windows object is taken by reference and must outlive both waits.
asio::awaitable<CaptureResult<>> configure_native_overlay(CaptureWindows& windows, std::string label,
                                                          std::optional<PointsFrame> frame,
                                                          std::int32_t highest_layer, SharingType sharing) {
  if (frame) {
    PanelResult<> covered = co_await windows.cover(label, *frame);
    if (!covered) co_return std::unexpected(capture_unavailable("The capture overlay could not cover its display."));
  }
  PanelResult<> surfaced = co_await windows.surface(label, overlay_level(highest_layer), sharing);
  if (!surfaced)
    co_return std::unexpected(capture_unavailable("A capture overlay could not join the active desktop space."));
  co_return CaptureResult<>{};
}

asio::awaitable<CaptureResult<>> present_capture_overlays(AppStatePtr state, std::string capture_session_id,
                                                          std::optional<std::string> initial_display_id) {
  auto* services = services_of(*state);
  if (!services) co_return std::unexpected(capture_unavailable("Capture overlays could not be shown."));
  CaptureWindows& windows = *services->windows;
  auto overlays = existing_capture_windows(*state, windows);
  if (overlays.empty()) co_return std::unexpected(capture_unavailable("Capture overlays could not be shown."));
  // Each overlay is shown before one gets focus. A single failure tears down the whole selection,
  // so a partly covered desktop is not left behind.
  for (const auto& label : overlays) {
    PanelResult<> shown = co_await windows.show_selection(label);
    if (!shown) {
      (void)destroy_capture_windows(*state);
      co_return std::unexpected(capture_unavailable("The capture overlay could not be shown."));
    }
  }
  // The first overlay is the fallback, kept when no initial display was given, its label cannot be
  // built, or no existing overlay carries that label.
  std::string focus = overlays.front();
  if (initial_display_id) {
    if (auto wanted = overlay_label(capture_session_id, *initial_display_id)) {
      for (const auto& label : overlays)
        if (label == *wanted) focus = label;
    }
  }
  PanelResult<> focused = co_await windows.focus_selection_and_wait(focus);
  if (!focused) {
    (void)destroy_capture_windows(*state);
    co_return std::unexpected(
        capture_unavailable("The capture overlay could not preserve the selected application's focus."));
  }
  capture::display_tracker::ensure_active_display_tracker(state);
  auto now = capture::capture_session::Clock::now();
  if (auto elapsed = state->capture_session.take_startup_duration(capture_session_id, now)) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*elapsed).count();
    // The clamp to 0 matters because a negative duration cast to an unsigned type would become a
    // huge number.
    state->metrics.push(bridge::MetricEvent{static_cast<std::uint64_t>(std::max<std::int64_t>(ms, 0)), std::nullopt,
                                           std::nullopt, std::nullopt, bridge::MetricOperation::shortcut_to_overlay});
  }
  co_return CaptureResult<>{};
}

// Ends the selection in order: pending work is cancelled, windows are destroyed, then the session
// is cleared and its frames released. The session id is copied first because it is still needed
// after the session has been cleared.
CaptureResult<> destroy_capture_windows(commands::AppState& state) {
  auto* services = services_of(state);
  auto session_id = state.capture_session.id();
  const std::string session = session_id ? *session_id : std::string();
  state.qr_links.remove(session);
  state.ocr.remove(session);
  capture::hdr::remove_session(state, session);
  if (session_id) capture::session::cancel_capture_operations(state, *session_id);
  bool all_posted = true;
  if (services) {
    for (const auto& label : existing_capture_windows(state, *services->windows)) {
      if (services->windows->destroy(label)) {
        if (services->dock) services->dock->leave_editor(label);
      } else {
        // One refused window does not stop the teardown; the others, the session and the frames
        // are still handled, and the error is reported only at the end.
        all_posted = false;
      }
    }
  }
  if (session_id) {
    state.capture_session.clear_if(*session_id);
    release_frames(state, *session_id);
  }
  if (!all_posted) return std::unexpected(capture_unavailable("Capture overlays could not be closed."));
  return {};
}

asio::awaitable<CaptureResult<Unit>> capture_overlay_ready(AppStatePtr state, std::string capture_session_id,
                                                           std::string display_id) {
  if (capture_session_id.size() != 36 || !core::Uuid::parse(capture_session_id))
    co_return std::unexpected(capture_unavailable("The capture overlay session is invalid."));
  if (!overlay_label(capture_session_id, display_id))
    co_return std::unexpected(capture_unavailable("The capture overlay display is invalid."));
  // Displays report separately, and only the call whose claim is Present shows the overlays. The
  // others succeed at once, without waiting for that presentation.
  auto claim = state->capture_session.mark_display_ready(capture_session_id, display_id);
  if (!claim)
    co_return std::unexpected(capture_unavailable("Capture overlays could not complete their initial presentation."));
  if (claim->kind != Claim::Kind::Present) co_return Unit{};
  CaptureResult<> presented =
      co_await present_capture_overlays(state, std::move(capture_session_id), claim->initial_display_id);
  if (!presented) co_return std::unexpected(presented.error());
  co_return Unit{};
}

asio::awaitable<CaptureResult<Unit>> retain_capture_overlay(bridge::CallingWindow caller, AppStatePtr state,
                                                            std::string display_id) {
  auto* services = services_of(*state);
  auto session_id = state->capture_session.id();
  if (!session_id) co_return std::unexpected(capture_unavailable("The capture selection is no longer active."));
  auto label = overlay_label(*session_id, display_id);
  if (!label) co_return std::unexpected(capture_unavailable("The selected display is no longer available."));
  // Only the overlay of that display may keep itself: another page naming a
  // display would otherwise take that overlay and close its own.
  if (caller.label != *label || !services)
    co_return std::unexpected(capture_unavailable("The selected display overlay is no longer available."));
  auto overlays = existing_capture_windows(*state, *services->windows);
  // The label can match the caller while the window no longer counts as an overlay, for instance
  // when it is already an editor; a second retain is refused here.
  if (std::find(overlays.begin(), overlays.end(), *label) == overlays.end())
    co_return std::unexpected(capture_unavailable("The selected display overlay is no longer available."));
  if (services->dock) services->dock->state().prepare(*label);
  // When the destroy hook runs for these windows, it finds the retained one with the same session
  // prefix and returns before cancelling work or releasing frames.
  for (const auto& other : overlays)
    if (other != *label) (void)services->windows->close(other);
  // Ends the selection without releasing the frames, since the retained window belongs to the same
  // session. They are released when that window is destroyed.
  state->capture_session.clear();
  co_return Unit{};
}

// An editor closes only itself and leaves a running selection alone; its operations and frames are
// handled by the destroy hook. A call from another window ends the whole selection.
CaptureResult<Unit> close_capture_overlays(bridge::CallingWindow caller, AppStatePtr state) {
  auto* services = services_of(*state);
  if (services && is_editor(*state, caller.label)) {
    if (!services->windows->destroy(caller.label))
      return std::unexpected(capture_unavailable("The screenshot editor could not be closed."));
    return Unit{};
  }
  auto destroyed = destroy_capture_windows(*state);
  if (!destroyed) return std::unexpected(destroyed.error());
  return Unit{};
}

asio::awaitable<CaptureResult<Unit>> capture_editor_ready(bridge::CallingWindow caller, AppStatePtr state) {
  const CommandError gone = capture_unavailable("The screenshot editor is no longer available.");
  auto* services = services_of(*state);
  if (!services || !services->dock || !services->dock->is_editor(caller.label) ||
      !capture_session_of_label(caller.label))
    co_return std::unexpected(gone);
  auto before = services->dock->state().begin_prepared_activation(caller.label);
  if (!before) co_return std::unexpected(gone);
  // Only an editor found in the Prepared state is promoted. A ready report in another state
  // succeeds without asking for focus.
  if (*before != shell::dock::EditorLifecycle::Prepared) co_return Unit{};
  PanelResult<> promoted = co_await services->windows->promote_editor(caller.label);
  if (promoted) {
    services->dock->state().complete_prepared_activation(caller.label);
    co_return Unit{};
  }
  // The dock is asked to retry, yet this call still reports the failure to the page.
  services->dock->retry_prepared_editor_activation(caller.label);
  co_return std::unexpected(capture_unavailable("The screenshot editor could not receive focus."));
}

void handle_capture_overlay_destroyed(const AppStatePtr& state, const std::string& label) {
  if (!state) return;
  // Warm windows hold no capture of their own, so removing the entry is all they need; this must
  // come before the label is read as a session's.
  if (state->capture_warm.remove(label)) return;
  auto session_id = capture_session_of_label(label);
  if (!session_id) return;
  schedule_capture_warm(state);
  auto* services = services_of(*state);
  // An editor stands alone, so its work is cancelled at once. The active session is left
  // untouched, because retaining the editor cleared its own and another selection may be running.
  if (is_editor(*state, label)) {
    capture::session::cancel_capture_operations(*state, *session_id);
  } else {
    const std::string prefix = std::string(kCaptureLabelPrefix) + *session_id + "-";
    if (services) {
      // Session cleanup waits for the last window of the session. The destroyed label is skipped
      // because the list may still contain it.
      for (const auto& other : services->windows->labels())
        if (other != label && other.starts_with(prefix)) return;
    }
    capture::session::cancel_capture_operations(*state, *session_id);
    // Passes the id from the label, so that a late destroy event for an old overlay does not clear
    // a newer session.
    state->capture_session.clear_if(*session_id);
  }
  // destroy_capture_windows may already have released this session, so cleanup_group has to accept
  // the same id twice.
  release_frames(*state, *session_id);
}

}  // namespace velmora::capture::overlay
