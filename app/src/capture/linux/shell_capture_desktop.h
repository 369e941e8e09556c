#pragma once
// The running application's side of the active-display tracker: the pointer on
// its own XCB connection, and the overlay windows, their keyboard grab and the
// page events through the capture windows, which run window work on the GTK
// main thread. Holds the application state weakly: the state owns this.

#include <functional>
#include <memory>
#include <string>

#include "capture/display_tracker/capture_desktop.h"
#include "overlay/capture_ports.h"

namespace velmora::commands {
struct AppState;
}

namespace velmora::capture::linux {

// Posts `event` to the web view labelled `label`; any thread.
using EmitTo = std::function<void(std::string label, std::string event, core::json::Json payload)>;

std::shared_ptr<display_tracker::CaptureDesktop> make_shell_capture_desktop(
    std::weak_ptr<commands::AppState> state, std::shared_ptr<overlay::CaptureWindows> windows, EmitTo emit_to);

}  // namespace velmora::capture::linux
