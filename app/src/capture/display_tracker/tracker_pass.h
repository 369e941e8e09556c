#pragma once
// One pass of the active-display tracker as a pure step over its per-run state:
// which display the pointer is on, whether to focus that display's overlay and
// announce it, whether to report the pointer, and whether to hand a hit test to
// the accessibility worker. The thread around it (tracker.h) sleeps, reads the
// pointer and the context, and carries the outputs out.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "capture/display_tracker/window_lookup.h"
#include "core/json.h"
#include "platform/types.h"

namespace velmora::capture::display_tracker {

using Clock = std::chrono::steady_clock;

inline constexpr auto kPassPeriod = std::chrono::milliseconds(16);
inline constexpr auto kRestingReport = std::chrono::milliseconds(100);
inline constexpr auto kHitTestInterval = std::chrono::milliseconds(40);

inline constexpr std::string_view kActiveDisplayChanged = "capture-active-display-changed";
inline constexpr std::string_view kPointerTracked = "capture-pointer-tracked";
inline constexpr std::string_view kElementChanged = "capture-accessibility-element-changed";

// Each hit-test dispatch of the process takes the next value; the first is 1.
extern std::atomic<std::uint64_t> ACCESSIBILITY_EVENT_SEQUENCE;

struct TrackedCapturePointer {
  std::string display_id;
  double x = 0;
  double y = 0;
  bool moved = false;

  core::json::Json to_json() const;
  bool operator==(const TrackedCapturePointer&) const = default;
};

struct AccessibilityHitTestRequest {
  std::string display_id;
  std::string window_id;
  Rect window_frame;
  std::int32_t owner_pid = 0;
  std::uint64_t sequence = 0;
  Point pointer;
  bool operator==(const AccessibilityHitTestRequest&) const = default;
};

struct AccessibilityElementEvent {
  std::string display_id;
  std::uint64_t sequence = 0;
  std::optional<platform::types::UiElementInfo> element;

  core::json::Json to_json() const;
  bool operator==(const AccessibilityElementEvent&) const = default;
};

struct PassOutput {
  std::optional<std::string> focus_label;            // the newly active display's overlay
  std::optional<std::string> active_display_changed;  // its id
  std::optional<TrackedCapturePointer> pointer_report;
  std::optional<AccessibilityHitTestRequest> hit_test;
  std::optional<AccessibilityElementEvent> no_element;  // no window under the pointer
  bool operator==(const PassOutput&) const = default;
};

class TrackerPass {
 public:
  // The first sample of a run is reported and dispatched at once.
  explicit TrackerPass(Clock::time_point start);

  // `pointer` is none when it could not be read or is not finite; `session_id`
  // is the live capture session's, for the overlay label. `latest_request` is
  // the cell shared with this run's hit-test worker.
  PassOutput run(Clock::time_point now, std::optional<Point> pointer,
                 const platform::types::CaptureContextPayload& context, const std::optional<std::string>& session_id,
                 std::atomic<std::uint64_t>& latest_request);

  const std::optional<std::string>& active_display() const { return active_display_; }

 private:
  std::optional<std::string> active_display_;
  std::optional<Point> previous_;
  Clock::time_point last_report_;
  Clock::time_point last_dispatch_;
};

// "capture-" + session id + "-" + the sanitised display id; none for a display
// id that cannot be part of a label.
std::optional<std::string> overlay_label(std::string_view session_id, std::string_view display_id);

}  // namespace velmora::capture::display_tracker
