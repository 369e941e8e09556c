#pragma once
// What the screen shows where no window lies, for the repair of a recorded
// frame: the pixels an excluded window hides when nothing else is beneath it.
//
// Without a compositing manager the X server paints the root window's own
// background there (a pixel, a tile, the server's default pattern), which no
// request reads back. So a short-lived child of the root with a ParentRelative
// background, shaped to just the pixels wanted and taking no input, is mapped
// at the bottom of the stack, under the windows being left out: the server
// paints the root's background into its off-screen pixmap (the root's children
// are redirected), the pixels are read, and the window is destroyed. It never
// shows: it lies only beneath our own opaque windows, for a moment.
//
// With a compositing manager the screen shows what the manager paints for the
// root: the pixmap the wallpaper setter published (_XROOTPMAP_ID, else
// _XSETROOT_ID) tiled from the root's origin, or, without one, the mid grey
// that picom, compton and xcompmgr fill in.
//
// Pixels once read are kept until the background or the compositing changes,
// so a frame repaints them from memory. Grab thread only.

#include <xcb/xcb.h>

#include <cstdint>
#include <set>
#include <vector>

#include "linux/xcb_shm_segment.h"
#include "recording/exclusion_repair_plan.h"
#include "recording/recording_screen_stream.h"

namespace velmora::native::linux_platform {

class RootBackground {
 public:
  struct Atoms {
    xcb_atom_t root_pixmap = XCB_NONE;  // _XROOTPMAP_ID
    xcb_atom_t setroot = XCB_NONE;      // _XSETROOT_ID
  };
  // `frame` is the recorded area in root pixels; `input_shapes` whether the
  // server's Shape extension takes input shapes (1.1), without which no probe
  // window is made.
  RootBackground(xcb_connection_t* c, xcb_window_t root, std::uint8_t depth, Atoms atoms, bool input_shapes,
                 recording::PixelRect frame);
  RootBackground(const RootBackground&) = delete;
  RootBackground& operator=(const RootBackground&) = delete;

  void set_compositing(bool compositing);
  bool compositing() const { return compositing_; }
  // The root's background or its published pixmap may have changed.
  void forget();
  // Paints `area` (disjoint, inside the frame) into `out`, whose top-left is
  // the frame's. `scratch` holds at least a frame's pixels.
  void paint(const recording::PixelRegion& area, recording::ScreenFrame& out, ShmSegment& scratch);
  // Whether `window` is one of the probes: their notifications are no change
  // of the screen. A probe is forgotten with its DestroyNotify.
  bool is_probe(xcb_window_t window) const { return probes_.contains(window); }
  void probe_destroyed(xcb_window_t window) { probes_.erase(window); }

 private:
  // Fills the cache for `missing`; false when it could not be read.
  bool read_with_probe(const recording::PixelRegion& missing, ShmSegment& scratch);
  bool read_published(const recording::PixelRegion& missing, ShmSegment& scratch);
  void fill(const recording::PixelRegion& missing, std::uint8_t grey);
  void store(const std::uint8_t* pixels, std::int64_t x, std::int64_t y, std::int64_t stride,
             const recording::PixelRect& r);

  xcb_connection_t* c_;
  xcb_window_t root_;
  std::uint8_t depth_;
  Atoms atoms_;
  bool input_shapes_;
  recording::PixelRect frame_;
  bool compositing_ = false;
  std::vector<std::uint8_t> pixels_;  // the frame's background, 4 bytes a pixel
  recording::PixelRegion valid_;      // the part of pixels_ that holds it
  std::set<xcb_window_t> probes_;
};

}  // namespace velmora::native::linux_platform
