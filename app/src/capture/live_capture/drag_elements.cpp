/*
 * Turns a Shift-drag's two points into the bounds of the interface elements beneath them, or JSON
 * null. resolve_drag_elements takes the single lookup permit, runs the cheap refusals first, and
 * lets source_for_request pick the window both points share. resolve_owned then searches the
 * accessibility tree and compares the answer with a fresh window listing, because the desktop may
 * change while the search runs. The refusals visible here end as null, not as a command error.
 */
#include "capture/live_capture/drag_elements.h"

#include <atomic>
#include <cmath>

#include "capture/accessibility/tree_job.h"
#include "capture/display_tracker/tracker_pass.h"
#include "capture/display_tracker/window_lookup.h"

namespace velmora::capture::live_capture {

namespace {

using display_tracker::Point;
using Clock = std::chrono::steady_clock;

// The process-wide single permit of element lookups.
std::atomic<bool> command_slot_taken{false};

// exchange returns the previous value, so only the caller that saw false holds the slot. The
// destructor clears the flag only when held; otherwise a refused caller would free the slot of the
// lookup still running.
class SlotPermit {
 public:
  SlotPermit() : held_(!command_slot_taken.exchange(true)) {}
  ~SlotPermit() {
    if (held_) command_slot_taken.store(false);
  }
  SlotPermit(const SlotPermit&) = delete;
  SlotPermit& operator=(const SlotPermit&) = delete;
  explicit operator bool() const { return held_; }

 private:
  bool held_;
};

// Rejects NaN and infinities before the range test; a coordinate of exactly kMaxDragCoordinate
// still passes.
bool usable_point(const commands::PointPoints& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) <= kMaxDragCoordinate &&
         std::fabs(p.y) <= kMaxDragCoordinate;
}

}  // namespace

std::optional<capture_source::CaptureSource> source_for_request(const commands::DragRequest& request,
                                                                std::string_view label, std::string_view session_id,
                                                                const platform::types::CaptureContextPayload& context) {
  if (request.schema_version != 1 || request.capture_session_id != session_id) return std::nullopt;
  // Ties the request to the calling window: an overlay can ask only about the display its own
  // label was built from.
  if (display_tracker::overlay_label(session_id, request.display_id) != label) return std::nullopt;
  const platform::types::DisplayInfo* display = nullptr;
  for (const auto& d : context.displays)
    if (d.id == request.display_id) display = &d;
  if (display == nullptr || !usable_point(request.anchor) || !usable_point(request.point)) return std::nullopt;
  const Point anchor{request.anchor.x, request.anchor.y};
  const Point point{request.point.x, request.point.y};
  if (!display_tracker::contains_point(display->frame_points, anchor) ||
      !display_tracker::contains_point(display->frame_points, point))
    return std::nullopt;
  // The results are compared as pointers, so both points must hit the same window object. A drag
  // that starts in one window and ends over another yields nothing.
  const auto* at_anchor = display_tracker::capture_window_at_pointer(context.windows, display->id, anchor);
  const auto* at_point = display_tracker::capture_window_at_pointer(context.windows, display->id, point);
  if (at_anchor == nullptr || at_anchor != at_point) return std::nullopt;
  return capture_source::CaptureSource{*at_anchor, at_anchor->frame_points};
}

asio::awaitable<std::expected<core::json::Json, bridge::CommandError>> resolve_drag_elements(
    bridge::CallingWindow window, bridge::AppStatePtr state,
    std::shared_ptr<const bridge::AccessibilityTrust> trust, commands::DragRequest request) {
  const core::json::Json none(nullptr);
  // Lives in the coroutine frame, so the slot stays taken across the co_await below and is given
  // back on each return path.
  SlotPermit permit;
  if (!permit) co_return none;
  if (request.capture_session_id.size() > kMaxDragIdBytes || request.display_id.size() > kMaxDragIdBytes) co_return none;
  if (!state->capture_session.is_selecting()) co_return none;
  if (!trust || !trust->trusted()) co_return none;
  auto session_id = state->capture_session.id();
  auto context = state->active_context();
  if (!session_id || !context) co_return none;
  auto source = source_for_request(request, window.label, *session_id, *context);
  if (!source) co_return none;
  auto resolving = resolve_owned(*source, request, *context, state);
  std::optional<capture::accessibility::drag_selection::ElementBounds> bounds = co_await std::move(resolving);
  if (!bounds) co_return none;
  co_return bounds->to_json();
}

// Parameters are taken by value because they must stay valid while the coroutine is suspended;
// references could dangle.
asio::awaitable<std::optional<capture::accessibility::drag_selection::ElementBounds>> resolve_owned(
    capture_source::CaptureSource source, commands::DragRequest request,
    platform::types::CaptureContextPayload context, bridge::AppStatePtr state) {
  namespace drag = capture::accessibility::drag_selection;
  // One deadline covers both waits: if the tree search uses 300 of the 450 ms, the window listing
  // has 150 ms left.
  const auto deadline = core::async::deadline_after(kResolveTimeout);
  auto runner = state->accessibility_tree;
  auto backend = state->live_capture;
  if (!runner || !backend) co_return std::nullopt;

  const drag::Point anchor{request.anchor.x, request.anchor.y};
  const drag::Point point{request.point.x, request.point.y};
  std::function<std::optional<drag::ElementBounds>(capture::accessibility::Tree&)> search =
      [source, anchor, point](capture::accessibility::Tree& tree) { return drag::lookup(tree, source, anchor, point); };
  std::optional<std::optional<drag::ElementBounds>> found =
      co_await capture::accessibility::run_tree_job<std::optional<drag::ElementBounds>>(*runner, std::move(search), deadline);
  // The outer optional is empty when the job gave no answer, the inner one when the lookup matched
  // no elements. Both must be checked before the double dereference.
  if (!found || !*found) co_return std::nullopt;
  const drag::ElementBounds bounds = **found;

  auto listing_call = backend->capture_context();
  auto fresh = co_await core::async::until(std::move(listing_call), deadline);
  if (!fresh || !*fresh) co_return std::nullopt;
  const auto& listing = **fresh;

  const platform::types::Rect& s = bounds.start;
  const platform::types::Rect& e = bounds.end;
  // Smallest rectangle around both elements. With start x 10, width 20 and end x 50, width 30, x0
  // is 10 and the width is max(30, 80) - 10 = 70.
  const double x0 = std::fmin(s.x, e.x);
  const double y0 = std::fmin(s.y, e.y);
  const platform::types::Rect united{x0, y0, std::fmax(s.x + s.width, e.x + e.width) - x0,
                                     std::fmax(s.y + s.height, e.y + e.height) - y0};

  if (!source.validate(listing.windows)) co_return std::nullopt;
  auto display_in = [&](const platform::types::CaptureContextPayload& c) -> const platform::types::DisplayInfo* {
    for (const auto& d : c.displays)
      if (d.id == request.display_id) return &d;
    return nullptr;
  };
  // The display is compared whole between the two contexts, so a change in what its equality
  // covers discards the bounds.
  const auto* now_display = display_in(listing);
  const auto* then_display = display_in(context);
  if (now_display == nullptr || then_display == nullptr || !(*now_display == *then_display)) co_return std::nullopt;
  if (!capture_source::contains(now_display->frame_points, united)) co_return std::nullopt;
  // The session is read again because it may have ended or been replaced during the two waits.
  auto live = state->capture_session.id();
  if (!live || *live != request.capture_session_id || !state->capture_session.is_selecting()) co_return std::nullopt;
  if (Clock::now() >= deadline) co_return std::nullopt;
  co_return bounds;
}

}  // namespace velmora::capture::live_capture
