#pragma once
// What the recording windows ask of the desktop shell, by window label. Main
// thread only, like every window request. The X11 form lives in linux/; tests
// use a fake that records the steps and fails the ones it is told to.
//
// A step answers false when it did not take effect (no such window included).

#include <optional>
#include <string>

#include "capture/overlay/capture_ports.h"
#include "core/json.h"
#include "shell/window_presentation/geometry.h"

namespace velmora::recording::windows {

using capture::overlay::SharingType;
using shell::window_presentation::LogicalSize;
using shell::window_presentation::MonitorInfo;
using shell::window_presentation::PhysicalPoint;

inline constexpr const char* kControlLabel = "recording-control";
inline constexpr const char* kBorderLabel = "recording-border";

// Points of the desktop's logical space, as the capture request gives them.
struct LogicalRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const LogicalRect&) const = default;
};

// The two forms of "recording-control".
enum class ControlForm { bar, editor };

class RecordingWindowShell {
 public:
  virtual ~RecordingWindowShell() = default;

  virtual bool has_window(const std::string& label) = 0;
  // The hidden control bar on "index.html?view=recording-control": floating,
  // undecorated, never focused, on every workspace, out of the taskbar. Built
  // without its native surface, which `realize` makes.
  virtual bool build_control_bar(const std::string& title, LogicalSize size) = 0;
  // False where the window cannot be turned into `form` where it stands: a
  // Wayland layer surface stays one from its first realize, and an ordinary
  // window never becomes one. Such a window is destroyed and built anew in its
  // form; the page reads the recording afresh.
  virtual bool takes_form(const std::string& label, ControlForm form) = 0;
  // An ordinary top-level window on the control bar's page, in the bar's first
  // state, realized, that the editor's steps then turn into the quick editor.
  virtual bool build_editor_window(const std::string& title, LogicalSize size) = 0;
  // At once, past the application's close filter.
  virtual void destroy(const std::string& label) = 0;
  // The hidden, click-through-to-be border on "index.html?view=recording-border"
  // covering `rect`. Built without its native surface, which `realize` makes.
  virtual bool build_border(const std::string& title, LogicalRect rect) = 0;
  // The rest of a build, meant for a later main-loop turn than the build: the
  // window's native surface and what needs one (the border's place and ring,
  // the bar's window-manager functions and panel shape). True for a window
  // realized before; false when the window is gone or has no surface it can use.
  virtual bool realize(const std::string& label) = 0;
  // Clicks pass through the window to the windows below.
  virtual bool ignore_cursor_events(const std::string& label) = 0;

  // True also for a window that has no native surface yet: there is nothing to mark.
  virtual bool set_sharing(const std::string& label, SharingType sharing) = 0;
  virtual bool leave_full_screen(const std::string& label) = 0;
  virtual bool unmaximize(const std::string& label) = 0;
  virtual bool set_min_size(const std::string& label, std::optional<LogicalSize> size) = 0;
  virtual bool set_resizable(const std::string& label, bool resizable) = 0;
  virtual bool set_shadow(const std::string& label, bool shadow) = 0;
  virtual bool set_maximizable(const std::string& label, bool maximizable) = 0;
  virtual bool set_minimizable(const std::string& label, bool minimizable) = 0;
  // Decorations go with focus: the undecorated bar never takes the keyboard,
  // the decorated editor does.
  virtual bool set_decorations(const std::string& label, bool decorated) = 0;
  virtual bool set_always_on_top(const std::string& label, bool on_top) = 0;
  virtual bool set_all_workspaces(const std::string& label, bool all) = 0;
  // Whether the window has its own taskbar entry.
  virtual bool set_in_taskbar(const std::string& label, bool shown) = 0;
  virtual bool set_title(const std::string& label, const std::string& title) = 0;
  virtual bool set_inner_size(const std::string& label, LogicalSize size) = 0;
  virtual bool move_outer(const std::string& label, PhysicalPoint position) = 0;
  virtual bool show(const std::string& label) = 0;
  virtual bool hide(const std::string& label) = 0;
  virtual std::optional<bool> is_visible(const std::string& label) = 0;
  virtual bool focus_web_view(const std::string& label) = 0;
  // Asks the window to close (the application's close filter decides).
  virtual void close(const std::string& label) = 0;

  virtual std::optional<MonitorInfo> monitor_under_pointer() = 0;
  virtual std::optional<MonitorInfo> monitor_of(const std::string& label) = 0;
  virtual std::optional<MonitorInfo> primary_monitor() = 0;

  // Events; false when they could not be sent.
  virtual bool emit(const std::string& event, const core::json::Json& payload) = 0;
  virtual bool emit_to(const std::string& label, const std::string& event, const core::json::Json& payload) = 0;
};

}  // namespace velmora::recording::windows
