#pragma once
// What command bodies need of the desktop shell: events, the window list, the
// main thread, the restart request, the history editor windows and the
// non-blocking message dialog. The shell installs its implementation into the
// shared state at start-up; until then (and in tests without a fake) the
// no-shell answers below apply: events go nowhere, no window is open, and the
// operations that need the shell fail.
//
// Threads: every operation may be called from any thread; an implementation
// marshals window and dialog work to the GTK main thread itself.

#include <cstdint>
#include <functional>
#include <source_location>
#include <string>
#include <vector>

#include "core/json.h"

namespace velmora::shell {

// A history editor window as the shell builds it: hidden, with the interactive
// window bootstrap, then sized, placed and presented by separate steps.
struct InteractiveWindowSpec {
  std::string label;
  std::string route;
  std::string title;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t min_width = 0;
  std::uint32_t min_height = 0;
};

struct LogicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

class DesktopShell {
 public:
  virtual ~DesktopShell() = default;

  // To every window, with the payload as given (null for "history-updated").
  virtual void emit(const std::string& event, const core::json::Json& payload) = 0;
  virtual std::vector<std::string> window_labels() = 0;
  // Ends the event loop and starts the program again; returns at once, so the
  // calling command still replies.
  virtual void request_restart() = 0;
  // Runs `task` on the main thread; false when it cannot be scheduled. `from`
  // names the task to the main loop's watchdog.
  virtual bool run_on_main(std::function<void()> task,
                           std::source_location from = std::source_location::current()) = 0;

  // Capture-editor windows tracked by the editor dock bookkeeping.
  virtual bool is_tracked_capture_editor(const std::string& label) = 0;

  virtual bool build_interactive_window(const InteractiveWindowSpec& spec) = 0;
  virtual bool fit_new_interactive_window(const std::string& label, LogicalSize preferred, LogicalSize minimum) = 0;
  virtual bool present_interactive_window(const std::string& label) = 0;
  virtual void destroy_window(const std::string& label) = 0;
  // The localised title of editor windows.
  virtual std::string editor_window_title() = 0;

  // An error-styled dialog with one OK button; returns before it is answered.
  virtual void show_error_dialog(const std::string& title, const std::string& message) = 0;

  // Puts `text` on the clipboard as plain text; false when it cannot. Shells
  // without a clipboard keep this answer.
  virtual bool copy_text(const std::string&) { return false; }
};

}  // namespace velmora::shell
