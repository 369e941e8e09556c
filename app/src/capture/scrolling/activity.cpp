/*
 * Passes wheel activity on to the controller window: the installed monitor calls back for each
 * event, and the report goes out only if a capture is active, its windows exist and the throttle
 * agrees.
 */
#include "capture/scrolling/activity.h"

#include <memory>

#include "capture/scrolling/controller.h"
#include "capture/scrolling/linux/wheel_monitor.h"
#include "shell/main_thread.h"

namespace velmora::capture::scrolling {

void report_scroll_activity(capture::CaptureState& state, ActivityThrottle& throttle,
                            std::chrono::steady_clock::time_point now) {
  auto id = state.scroll_capture.active_id();
  // The throttle comes last because admit records the time; asked earlier, it would spend the
  // interval on an event that is not sent.
  if (!id || !state.scroll_windows || !throttle.admit(now)) return;
  core::json::Json payload = core::json::Json::object();
  payload["sessionId"] = *id;
  (void)state.scroll_windows->emit_to(std::string(kControllerLabel), "scroll-capture-activity", payload);
}

bool install_scroll_monitor(const std::shared_ptr<capture::CaptureState>& state) {
  shell::main_thread::assert_current();
  static std::unique_ptr<linux::WheelMonitor> slot;
  if (slot) return true;
  auto throttle = std::make_shared<ActivityThrottle>();
  // The static slot lives as long as the process, so a strong pointer here would keep the capture
  // state alive too.
  std::weak_ptr<capture::CaptureState> weak = state;
  slot = linux::WheelMonitor::start([weak, throttle] {
    if (auto held = weak.lock()) report_scroll_activity(*held, *throttle, std::chrono::steady_clock::now());
  });
  return slot != nullptr;
}

}  // namespace velmora::capture::scrolling
