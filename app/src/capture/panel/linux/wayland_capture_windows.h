#pragma once
// The Wayland form of the capture overlay windows: GTK windows of the session's
// compositor, one on each output. Where the compositor offers wlr-layer-shell
// (sway, KDE Plasma) an overlay is a layer surface on the overlay layer, above
// panels and every window, holding the keyboard exclusively while it selects;
// elsewhere (GNOME) it is a window made fullscreen on its output. An editor
// stays the same surface with the keyboard given back to the compositor's
// ordinary focus. A client cannot read the global pointer, move a surface to
// a position of its choosing or mark it out of other programs' captures, so
// those parts answer nothing or do nothing here.

#include <memory>

#include "capture/panel/linux/shell_capture_windows.h"

namespace velmora::capture::panel::linux {

std::shared_ptr<capture::overlay::CaptureWindows> make_wayland_capture_windows(ShellParts parts);

}  // namespace velmora::capture::panel::linux
