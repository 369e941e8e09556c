#pragma once
// The windows that must stay out of every capture: top-levels that carry
// _VELMORA_CAPTURE_SHARING = 0 themselves or on the client a window manager
// framed in them (Velmora's own overlays, editor and recording controls). X11
// has no per-window capture exclusion, so a screen grab that overlaps them
// either repaints them from the windows beneath (with a compositing manager,
// whose off-screen pixmaps hold those) or moves them off the screen for the
// grab and back.

#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <vector>

#include "screenshot/repaint_watch.h"
#include "screenshot/screen.h"

namespace velmora::native::linux_platform {

struct UnsharedWindow {
  xcb_window_t top_level = XCB_NONE;
  screenshot::PixelRect bounds;  // border included, in root pixels
};

// The viewable unshared top-levels that overlap `area`, bottom to top.
std::vector<UnsharedWindow> unshared_windows(xcb_connection_t* c, xcb_window_t root, const screenshot::PixelRect& area);

// Whether a compositing manager owns the screen's _NET_WM_CM_S selection: then
// every window's pixels are kept off screen, also where others cover them.
bool compositing_manager_runs(xcb_connection_t* c, int screen_number);

// Moves the windows off the screen and waits, at most `limit`, until what
// they covered has been repainted; puts them back where they were when it
// goes. The windows stay mapped, so a keyboard grab one of them holds stays.
class WindowsMovedAside {
 public:
  WindowsMovedAside(xcb_connection_t* c, xcb_window_t root, std::vector<UnsharedWindow> windows,
                    const screenshot::PixelRect& watched, std::chrono::milliseconds limit);
  WindowsMovedAside(const WindowsMovedAside&) = delete;
  WindowsMovedAside& operator=(const WindowsMovedAside&) = delete;
  ~WindowsMovedAside();

 private:
  xcb_connection_t* c_;
  std::vector<UnsharedWindow> windows_;
};

// Without a compositing manager, a watch of the screen whose waits last
// until nothing has been drawn for `quiet`, all of them within `limit` of
// now: windows uncovered by one just hidden repaint at their own pace. With
// one, or without a display, none.
std::unique_ptr<screenshot::RepaintWatch> watch_repaints(std::chrono::milliseconds quiet,
                                                         std::chrono::milliseconds limit);

}  // namespace velmora::native::linux_platform
