#pragma once
// The X11 form of the capture overlay windows: override-redirect toplevels that
// the window manager never activates and that show on every workspace, raised
// above all windows, with keyboard input through a grab so the user's
// application keeps _NET_ACTIVE_WINDOW; editors become ordinary windows again.

#include <memory>

#include "capture/panel/linux/shell_capture_windows.h"

namespace velmora::capture::panel::linux {

std::shared_ptr<capture::overlay::CaptureWindows> make_x11_capture_windows(ShellParts parts);

}  // namespace velmora::capture::panel::linux
