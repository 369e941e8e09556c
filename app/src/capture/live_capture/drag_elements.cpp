#include "capture/live_capture/drag_elements.h"

#include <atomic>
#include <cmath>

#include "capture/display_tracker/tracker_pass.h"
#include "capture/display_tracker/window_lookup.h"

namespace velmora::capture::live_capture {

namespace {

using display_tracker::Point;

// The process-wide single permit of element lookups.
std::atomic<bool> command_slot_taken{false};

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

bool usable_point(const commands::PointPoints& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) <= kMaxDragCoordinate &&
         std::fabs(p.y) <= kMaxDragCoordinate;
}

}  // namespace

std::optional<capture_source::CaptureSource> source_for_request(const commands::DragRequest& request,
                                                                std::string_view label, std::string_view session_id,
                                                                const platform::types::CaptureContextPayload& context) {
  if (request.schema_version != 1 || request.capture_session_id != session_id) return std::nullopt;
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
  const auto* at_anchor = display_tracker::capture_window_at_pointer(context.windows, display->id, anchor);
  const auto* at_point = display_tracker::capture_window_at_pointer(context.windows, display->id, point);
  if (at_anchor == nullptr || at_anchor != at_point) return std::nullopt;
  return capture_source::CaptureSource{*at_anchor, at_anchor->frame_points};
}

asio::awaitable<std::expected<core::json::Json, commands::CommandError>> resolve_drag_elements(
    commands::CallingWindow window, commands::AppStatePtr state,
    std::shared_ptr<const commands::AccessibilityTrust> trust, commands::DragRequest request) {
  const core::json::Json none(nullptr);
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
  // The element lookup of the capture tools is not part of this build yet: with
  // a source found there are still no element bounds to offer.
  co_return none;
}

}  // namespace velmora::capture::live_capture
