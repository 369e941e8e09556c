#pragma once
// Scroll activity: the user's own wheel turns over other applications, told to
// the controller window so it takes its next frame soon after the content moved,
// at most once every 24 ms.
//
// Main thread: the monitor's handler, its throttle and the slot that keeps the
// monitor all live there.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "capture/capture_state.h"

namespace velmora::capture::scrolling {

inline constexpr std::chrono::milliseconds kActivityInterval{24};

class ActivityThrottle {
 public:
  // True (and remembered) when no event was let through in the last 24 ms.
  bool admit(std::chrono::steady_clock::time_point now) {
    if (last_ && now - *last_ < kActivityInterval) return false;
    last_ = now;
    return true;
  }

 private:
  std::optional<std::chrono::steady_clock::time_point> last_;
};

// "scroll-capture-activity" {"sessionId"} to the controller while a capture is
// active; nothing otherwise. A failed delivery is ignored.
void report_scroll_activity(capture::CaptureState& state, ActivityThrottle& throttle,
                            std::chrono::steady_clock::time_point now);

// Installs the global wheel monitor once per process; later calls do nothing.
// False when it could not be installed (no X display or no XInput 2).
bool install_scroll_monitor(const std::shared_ptr<capture::CaptureState>& state);

}  // namespace velmora::capture::scrolling
