#pragma once
// The active-display tracker: one thread at most, started while capture
// overlays are open, that follows the pointer every 16 ms, focuses the overlay
// of the display under it, reports the pointer to the pages and feeds the
// accessibility hit-test worker; and the display activation pages ask for.

#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/parameters.h"
#include "bridge/result_encoding.h"
#include "capture/capture_state.h"
#include "capture/display_tracker/capture_desktop.h"
#include "capture/display_tracker/stabilizer.h"

namespace velmora::capture::display_tracker {

// A hand-over without capacity: a send succeeds only while the receiver waits
// in receive(), so a busy worker drops the request instead of queueing it.
class Rendezvous {
 public:
  bool try_send(AccessibilityHitTestRequest request);
  // Waits for a request; none once closed.
  std::optional<AccessibilityHitTestRequest> receive();
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool waiting_ = false;  // guarded by mutex_
  bool closed_ = false;   // guarded by mutex_
  std::optional<AccessibilityHitTestRequest> slot_;  // guarded by mutex_
};

using HitTest = std::function<std::optional<platform::types::UiElementInfo>(const AccessibilityHitTestRequest&)>;
using ElementEmitter = std::function<void(const AccessibilityElementEvent&)>;

// The hit-test worker's loop: for each request whose sequence is still the
// latest, the stabilised element event. Returns when the hand-over is closed.
void run_hit_test_worker(Rendezvous& requests, const std::atomic<std::uint64_t>& latest_request,
                         const HitTest& hit_test, const ElementEmitter& emit);

// Starts the tracker thread unless one runs (compare-and-swap on
// display_tracker_running). A thread that cannot be started clears the flag.
void ensure_active_display_tracker(const capture::CaptureStatePtr& state);

// The command: raise the activation token (greater only) and announce the
// display, unless the pointer is already on another display.
std::expected<bridge::Unit, bridge::CommandError> activate_capture_display(capture::CaptureStatePtr state,
                                                                              std::string display_id,
                                                                              std::uint64_t activation_token);

}  // namespace velmora::capture::display_tracker
