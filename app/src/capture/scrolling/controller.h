#pragma once
// The windows of a scrolling capture: the controller panel "scroll-capture" and
// the capture editor that owns the capture. Commands reach them through
// ScrollWindows, which the shell provides (tests give a fake); the geometry of
// the panel is pure.
//
// Threads: every ScrollWindows call may come from any thread; the shell's form
// runs the window work on the GTK main thread and waits for its answer (at once
// when it is already there).

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "bridge/command_error.h"
#include "capture/scrolling/store.h"
#include "core/json.h"
#include "platform/types.h"

namespace velmora::capture::scrolling {

inline constexpr std::string_view kControllerLabel = "scroll-capture";
inline constexpr std::string_view kControllerTitle = "Velmora Scrolling Capture";

struct ControllerSpec {
  std::string route;  // "index.html?view=scroll-capture&sessionId=..."
  ControllerRect frame;  // points
};

// Beside the region on the display D: right of it, else left, else 16 points
// from D's right edge; 320 wide, D.h - 32 high within 320 ... 680, centred
// vertically.
ControllerRect controller_geometry(const platform::types::Rect& display, const platform::types::Rect& region);

std::string controller_route(std::string_view scroll_session_id);

class ScrollWindows {
 public:
  virtual ~ScrollWindows() = default;
  virtual bool window_exists(const std::string& label) = 0;
  virtual bool is_tracked_capture_editor(const std::string& label) = 0;
  // Brings the application with this pid forward; true when that happened.
  virtual bool activate_application(std::int32_t pid) = 0;

  // Built hidden: undecorated, not resizable, above the others, on every
  // workspace, a utility window.
  virtual bool build_controller(const ControllerSpec& spec) = 0;
  // The panel mode of capture windows: stays out of the taskbar and pager.
  virtual bool configure_panel() = 0;
  virtual bool show_controller() = 0;
  virtual bool focus_controller() = 0;
  // Destroys the controller if it exists; the destroy hook runs as for any other
  // destruction.
  virtual void close_controller() = 0;
  // The controller's frame in points.
  virtual std::optional<ControllerRect> controller_frame() = 0;

  // The owner lets every pointer event through (an empty input shape) or takes
  // them again.
  virtual bool set_ignores_cursor(const std::string& label, bool ignore) = 0;
  // Shows and focuses the owner; failures are ignored.
  virtual void show_and_focus(const std::string& label) = 0;
  // Delivers an event to every window with that label; false when none took it.
  virtual bool emit_to(const std::string& label, const std::string& event, const core::json::Json& payload) = 0;
};

// The owner takes the pointer again, then comes forward with the focus.
void restore_owner(ScrollWindows& windows, const std::string& owner_label);

}  // namespace velmora::capture::scrolling
