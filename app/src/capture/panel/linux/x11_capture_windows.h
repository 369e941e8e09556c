#pragma once
// The X11 form of the capture overlay windows: override-redirect toplevels that
// the window manager never activates and that show on every workspace, raised
// above all windows, with keyboard input through a grab so the user's
// application keeps _NET_ACTIVE_WINDOW; editors become ordinary windows again.

#include <functional>
#include <memory>

#include "capture/overlay/capture_ports.h"

namespace velmora::shell {
class Application;
}
namespace velmora::shell::window_presentation {
class WindowPresentation;
}

namespace velmora::capture::panel::linux {

struct ShellParts {
  shell::Application& app;
  shell::window_presentation::WindowPresentation& presentation;
  // Builds (once) and presents the coordinator; main thread.
  std::function<bool()> show_coordinator;
};

std::shared_ptr<capture::overlay::CaptureWindows> make_x11_capture_windows(ShellParts parts);

}  // namespace velmora::capture::panel::linux
