#pragma once
// The root's children that show on the screen, bottom to top: what a live
// grab and a recorder's repair look at to know which window lies where.

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

#include "screenshot/screen.h"

namespace velmora::native::linux_platform {

struct ViewableWindow {
  xcb_window_t id = XCB_NONE;
  screenshot::PixelRect bounds;  // border included, in root pixels
  std::int64_t border = 0;
  bool translucent = false;      // a 32-bit visual
};

// Mapped, viewable, input-output children of `root`; empty when the tree
// cannot be read.
std::vector<ViewableWindow> viewable_children(xcb_connection_t* c, xcb_window_t root);

}  // namespace velmora::native::linux_platform
