#pragma once
// What the active-display tracker and the display activation need of the
// desktop and the shell. The X11 form reads the pointer on its own XCB
// connection and reaches windows and events through the shell, which runs the
// window work on the main thread; tests give a fake.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "capture/display_tracker/tracker_pass.h"
#include "capture/display_tracker/window_lookup.h"
#include "core/json.h"
#include "platform/types.h"

namespace velmora::capture::display_tracker {

// A pointer reader owned by one thread (the tracker's, or one command's).
class PointerSource {
 public:
  virtual ~PointerSource() = default;
  // The pointer in global points; none when it cannot be read.
  virtual std::optional<Point> query(const platform::types::CaptureContextPayload& context) = 0;
  // Whether a reading is where the pointer is now, rather than where it was
  // last seen by a server that sees only some surfaces.
  virtual bool live() const { return true; }
};

class CaptureDesktop {
 public:
  virtual ~CaptureDesktop() = default;

  // Any thread. A pointer source of its own, or none when the display cannot be
  // reached.
  virtual std::unique_ptr<PointerSource> open_pointer() = 0;
  // Any thread. Whether capture overlays exist: windows labelled "capture-"
  // other than the pre-warmed overlay and capture editors.
  virtual bool capture_overlays_exist() = 0;
  // Any thread; posted to the main thread, result ignored.
  virtual void focus_overlay(const std::string& label) = 0;
  // Any thread. Sends the event to every web view; false when it cannot be sent.
  virtual bool emit(std::string_view event, core::json::Json payload) = 0;
  // Any thread. Sends the event only to the web views labelled "capture-" +
  // `session_id` + "-": what other applications show stays with the overlays
  // of the capture that asked.
  virtual bool emit_to_capture_session(std::string_view session_id, std::string_view event,
                                       core::json::Json payload) = 0;
  // The accessibility element under the request's point in its window, when no
  // accessibility tree is installed; runs on the hit-test worker and may be slow.
  virtual std::optional<platform::types::UiElementInfo> hit_test(const AccessibilityHitTestRequest& request) = 0;
};

}  // namespace velmora::capture::display_tracker
