#pragma once
// The running application's side of the active-display tracker: the pointer on
// its own XCB connection, and the overlay windows, their keyboard grab and the
// page events through the capture windows, which run window work on the GTK
// main thread. Holds the application state weakly: the state owns this.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture/display_tracker/capture_desktop.h"
#include "capture/overlay/capture_ports.h"

namespace velmora::commands {
struct AppState;
}

namespace velmora::capture::linux {

// Posts `event` to the web view labelled `label`; any thread.
using EmitTo = std::function<void(std::string label, std::string event, core::json::Json payload)>;

// The labels of the live "capture-" windows, kept by the shell's window hooks
// on the main thread and read from any thread. The tracker asks 60 times a
// second whether overlays are left; asking the main thread each time was most
// of velmora's processor use while the pointer rests.
class CaptureWindowLabels {
 public:
  // Main thread, from the shell's create and destroy hooks.
  void opened(const std::string& label);
  void closed(const std::string& label);
  // Any thread: the labels as of the last hook that ran.
  std::vector<std::string> current() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> labels_;  // guarded by mutex_
};

std::shared_ptr<display_tracker::CaptureDesktop> make_shell_capture_desktop(
    std::weak_ptr<commands::AppState> state, std::shared_ptr<capture::overlay::CaptureWindows> windows,
    std::shared_ptr<const CaptureWindowLabels> labels, EmitTo emit_to);

}  // namespace velmora::capture::linux
