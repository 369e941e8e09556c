/*
 * Turns one pointer sample into the outputs the tracker thread carries out, using the display,
 * position and times remembered from earlier passes. Display changes are announced at once, while
 * pointer reports and hit tests are each limited by their own timer. A hit-test turn yields either
 * a request for the worker or a direct "no element" event, under a fresh sequence number.
 */
#include "capture/display_tracker/tracker_pass.h"

#include <cmath>

#include "capture/session/capture_checks.h"

namespace velmora::capture::display_tracker {

std::atomic<std::uint64_t> ACCESSIBILITY_EVENT_SEQUENCE{0};

namespace {

// Avoids stepping back past the clock's epoch: a time closer to it than the step is returned
// unchanged.
Clock::time_point back_by(Clock::time_point now, Clock::duration step) {
  return now.time_since_epoch() >= step ? now - step : now;
}

}  // namespace

core::json::Json TrackedCapturePointer::to_json() const {
  return core::json::Json{{"displayId", display_id}, {"x", x}, {"y", y}, {"moved", moved}};
}

core::json::Json AccessibilityElementEvent::to_json() const {
  return core::json::Json{{"displayId", display_id},
                          {"sequence", sequence},
                          {"element", element ? element->to_json() : core::json::Json(nullptr)}};
}

std::optional<std::string> overlay_label(std::string_view session_id, std::string_view display_id) {
  auto sanitized = capture::session::sanitized_display_id(display_id);
  if (!sanitized) return std::nullopt;
  std::string label = "capture-";
  label += session_id;
  label += '-';
  label += *sanitized;
  return label;
}

// Backdating both timers by their full interval lets the first usable sample pass the time checks.
TrackerPass::TrackerPass(Clock::time_point start)
    : last_report_(back_by(start, kRestingReport)), last_dispatch_(back_by(start, kHitTestInterval)) {}

PassOutput TrackerPass::run(Clock::time_point now, std::optional<Point> pointer,
                            const platform::types::CaptureContextPayload& context,
                            const std::optional<std::string>& session_id, std::atomic<std::uint64_t>& latest_request) {
  PassOutput out;
  // Returning before any member changes keeps the active display, so a pointer that comes back to
  // it is not announced as a change.
  if (!pointer || !std::isfinite(pointer->x) || !std::isfinite(pointer->y)) return out;
  const DisplayInfo* display = display_at(context.displays, *pointer);
  if (display == nullptr) return out;
  const Point p = *pointer;
  const bool moved = previous_ && *previous_ != p;

  if (!active_display_ || *active_display_ != display->id) {
    active_display_ = display->id;
    if (session_id) out.focus_label = overlay_label(*session_id, display->id);
    out.active_display_changed = display->id;
  }

  // A still pointer is reported again only after 100 ms: with passes exactly 16 ms apart, a report
  // at 0 is followed by one at 112. A moved pointer is reported on every pass.
  bool resting = previous_ && *previous_ == p && now - last_report_ < kRestingReport;
  if (!resting) {
    last_report_ = now;
    out.pointer_report = TrackedCapturePointer{display->id, p.x, p.y, moved};
    previous_ = p;
  }

  // A sample exists from here on even when the report was skipped.
  if (!previous_) previous_ = p;
  if (now - last_dispatch_ < kHitTestInterval) return out;
  last_dispatch_ = now;
  std::uint64_t sequence = ACCESSIBILITY_EVENT_SEQUENCE.fetch_add(1) + 1;
  // Stored even when no window is found below, so the worker drops the answer to an older request
  // once it compares sequences.
  latest_request.store(sequence);
  if (const WindowInfo* window = capture_window_at_pointer(context.windows, display->id, p)) {
    out.hit_test = AccessibilityHitTestRequest{display->id, window->id, window->frame_points, window->owner_pid,
                                               sequence, p};
  } else {
    out.no_element = AccessibilityElementEvent{display->id, sequence, std::nullopt};
  }
  return out;
}

}  // namespace velmora::capture::display_tracker
