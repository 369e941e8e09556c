#pragma once
// What a ScreenStreamGrabber holds between grabs, shared by the files that
// make up the grabber: opening (screen_stream_grabber_open.cpp), reading the
// server's events (screen_stream_grabber_events.cpp), finding the windows kept
// out (screen_stream_grabber_membership.cpp), repairing them in a frame
// (screen_stream_grabber_repair.cpp), and the grab itself
// (screen_stream_grabber.cpp). Grab thread only; inside linux/ only.

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "linux/root_background.h"
#include "linux/screen_stream_grabber.h"
#include "linux/xcb_shm_segment.h"
#include "linux/xfixes_cursor.h"
#include "recording/exclusion_repair_plan.h"

namespace velmora::native::linux_platform {

struct ScreenStreamGrabber::State {
  // X11's error codes for a window or drawable that no longer exists.
  static constexpr std::uint8_t bad_window = 3;
  static constexpr std::uint8_t bad_drawable = 9;

  struct Connection {
    xcb_connection_t* c = nullptr;
    ~Connection() {
      if (c) xcb_disconnect(c);
    }
  };

  struct NamedPixmap {
    xcb_pixmap_t id = XCB_NONE;
    recording::PixelRect bounds;  // of the window, border included, in root pixels
  };

  struct PlacedWindow {
    xcb_window_t id = XCB_NONE;
    recording::PixelRect bounds;  // border included, in root pixels
    std::int64_t origin_x;        // the window's own origin, inside the border
    std::int64_t origin_y;
    bool translucent = false;
  };

  Connection connection;  // first: the members below still use it while they go
  xcb_connection_t* c = nullptr;
  xcb_window_t root = XCB_NONE;
  std::uint8_t damage_event = 0;
  std::uint8_t xfixes_event = 0;
  bool has_shape = false;
  bool has_res = false;
  bool redirected = false;
  xcb_atom_t sharing_atom = XCB_NONE;
  xcb_atom_t pid_atom = XCB_NONE;
  xcb_atom_t client_list_atom = XCB_NONE;
  xcb_atom_t root_pixmap_atom = XCB_NONE;
  xcb_atom_t setroot_atom = XCB_NONE;
  xcb_atom_t compositing_atom = XCB_NONE;  // _NET_WM_CM_S<screen>, owned by a compositing manager
  bool input_shapes = false;
  bool shows_cursor = false;

  // What is grabbed: root pixels for a display, pixels of the frame's pixmap
  // for a window.
  recording::PixelRect source;
  bool window_target = false;
  xcb_window_t client = XCB_NONE;
  xcb_window_t frame = XCB_NONE;
  recording::PixelRect frame_bounds;  // window target: the frame in root pixels
  bool frame_mapped = true;
  std::optional<NamedPixmap> target_pixmap;

  std::optional<ShmSegment> image;
  std::optional<ShmSegment> scratch;
  xcb_damage_damage_t damage = XCB_NONE;
  bool damaged = true;  // the first frame is always grabbed

  XfixesCursor cursor;
  bool cursor_changed = false;
  std::optional<XfixesCursor::Point> pointer;

  std::vector<std::int32_t> excluded_pids;
  std::shared_ptr<const recording::OverlayWindowRegistry> overlays;
  std::shared_ptr<recording::ExcludedScreenArea> covered;
  std::uint64_t overlay_generation = 0;
  bool membership_stale = true;
  std::set<xcb_window_t> excluded;        // top-levels
  std::set<xcb_window_t> known_children;  // of the root, when `excluded` was found
  std::optional<RootBackground> background_source;  // display targets only
  std::map<xcb_window_t, NamedPixmap> pixmaps;

  ~State();

  bool extension(xcb_extension_t* id) const;
  xcb_atom_t atom(const char* name) const;
  void select(xcb_window_t window, std::uint32_t mask) const;
  // The child of the root that holds `window`.
  xcb_window_t top_level(xcb_window_t window) const;
  // Where the frame's top-left lies in root pixels, and what it shows.
  std::pair<std::int64_t, std::int64_t> frame_origin() const;
  recording::PixelRect frame_area() const;
  void forget_pixmap(xcb_window_t window);
  std::optional<NamedPixmap> name_pixmap(xcb_window_t window, const recording::PixelRect& bounds) const;

  // Finds the top-levels to repair (screen_stream_grabber_membership.cpp).
  void refresh_membership();
  // Paints over the excluded windows in `out` (screen_stream_grabber_repair.cpp).
  void repair(recording::ScreenFrame& out, const recording::ScreenFrame* previous);
  void draw_cursor(recording::ScreenFrame& out) const;

 private:
  // The mapped children of the root, bottom to top.
  std::vector<PlacedWindow> stack() const;
  std::vector<recording::PixelRegion> shapes(const std::vector<PlacedWindow>& windows) const;
  // Paints one step into the frame; false when its pixels could not be read.
  bool paint(const recording::RepairStep& step, const std::map<xcb_window_t, recording::PixelRect>& bounds,
             recording::ScreenFrame& out);
};

}  // namespace velmora::native::linux_platform
