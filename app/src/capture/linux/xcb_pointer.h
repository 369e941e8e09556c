#pragma once
// The pointer on X11: xcb_query_pointer on the root window, over a connection of
// the reader's own (never the GTK main loop's), turned into global points by the
// listing's rule: the primary monitor's origin subtracted, divided by the scale.

#include <memory>

#include "capture/display_tracker/capture_desktop.h"

namespace velmora::capture::linux {

// None when the X display cannot be reached.
std::unique_ptr<display_tracker::PointerSource> open_xcb_pointer();

}  // namespace velmora::capture::linux
