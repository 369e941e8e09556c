#pragma once
// The application's answers to the shell's run, window and menu events and to
// a second launch. They keep no state of their own: every decision reads the
// shared state through ShellServices, so a fake shell drives them in tests.
//
// Threads: all of them run on the main thread, one event at a time.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/window_openers.h"

namespace velmora::lifecycle::shell_events {

// What the handlers do to the application. Every operation may fail; a failure
// is the callee's to report and never stops the handler.
class ShellServices {
 public:
  virtual ~ShellServices() = default;

  // The labels of every web view, in no particular order.
  virtual std::vector<std::string> window_labels() = 0;
  virtual void dispatch_link(std::string_view text) = 0;
  // The failure dialog of actions started outside any window.
  virtual void report_failure() = 0;

  // False only for recording-control while its completed recording cannot be
  // archived (the archive runs here).
  virtual bool recording_result_close_allowed(const std::string& label) = 0;
  virtual void destroy_window(const std::string& label) = 0;

  // True when the id was a pin control's ("pin-control:..."), which it ran.
  virtual bool dispatch_pin_control(std::string_view id) = 0;
  // A missing state or an unreadable status is no recording.
  virtual bool recording_active() = 0;
  virtual void open_settings_window_route(const std::string& route, const shell::SettingsRouteRequest& request) = 0;

  // False when no window has the label.
  virtual bool present_interactive_window(const std::string& label) = 0;
  // Builds the coordinator when it does not exist.
  virtual void show_coordinator_window() = 0;
};

// Exit requested: true vetoes. Without an exit code and with no web view left
// the application stays with its tray; anything else exits.
bool exit_vetoed(std::optional<int> exit_code, std::size_t web_view_count);

// URLs opened: exactly one is dispatched; any other count shows the failure.
void urls_opened(ShellServices& services, const std::vector<std::string>& urls);

// Close requested: false vetoes. The coordinator is never closed; it is
// destroyed instead, which runs the same clean-up as any destroy.
bool close_requested(ShellServices& services, const std::string& label);

// The clean-up of a destroyed window, in this order; each step gets every
// label and ignores those it does not own. A step that is not set is skipped.
struct WindowTeardown {
  std::function<void(const std::string&)> scroll_capture;  // only for "scroll-capture"
  std::function<void(const std::string&)> editor_pointer;
  std::function<void(const std::string&)> hdr_preview;
  std::function<void(const std::string&)> readiness;
  std::function<void(const std::string&)> history_editor;
  std::function<void(const std::string&)> capture_overlay;
  std::function<void(const std::string&)> dock_editor;
  std::function<void(const std::string&)> dock_window;
};
void window_destroyed(const WindowTeardown& teardown, const std::string& label);

// The application menu's own items and the settings route each opens.
struct OwnMenuItem {
  std::string_view id;
  std::string_view route;
  shell::SettingsRouteRequest request;
};
const std::vector<OwnMenuItem>& own_menu_items();

// A pin control first; then one of the four own items by whole-text match,
// ignored while a recording is active; anything else is another menu's.
void menu_event(ShellServices& services, std::string_view id);

// The window a later launch without a link brings forward.
std::string second_launch_target(const std::vector<std::string>& labels, bool show_coordinator);

// A later launch's arguments (program path first): the first "velmora:"
// argument is dispatched and nothing else happens; otherwise the target is
// presented, or the coordinator shown when the target does not exist.
void focus_existing_instance(ShellServices& services, const std::vector<std::string>& arguments);

}  // namespace velmora::lifecycle::shell_events
