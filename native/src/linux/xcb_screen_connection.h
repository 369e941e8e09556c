#pragma once
// The one X connection an XcbScreen holds, with what it learnt of the server
// when it was opened, and the reads every call of the screen makes through it:
// the root's pixels (through one reused shared-memory segment when the server
// offers MIT-SHM), the window tree, RandR outputs and the windows' own
// properties (xcb_screen_window_properties.cpp). Under the screen's mutex;
// inside linux/ only.

#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "linux/xcb_screen.h"

namespace velmora::native::linux_platform {

// The answer to a grab that failed at `call` (logged), asking the person to
// try again.
protocol::NativeFailure xcb_capture_failed(const char* call);

// The client's mapping of a shared memory segment. It outlives the server's
// attachment while an image still holds it.
struct ShmMapping {
  void* memory = reinterpret_cast<void*>(-1);
  std::size_t bytes = 0;
  ShmMapping() = default;
  ShmMapping(const ShmMapping&) = delete;
  ShmMapping& operator=(const ShmMapping&) = delete;
  ~ShmMapping();
};

struct XcbScreen::Connection {
  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;
  int screen_number = 0;
  xcb_ewmh_connection_t ewmh{};
  bool has_ewmh = false;
  bool has_shm = false;
  bool has_composite = false;
  bool has_res = false;
  // Nothing of the screen can be read: every call answers the session's error.
  bool wayland_session = false;
  xcb_atom_t utf8_string = XCB_NONE;
  // One segment for every grab of this connection: a worker that freezes the
  // screen again reuses memory whose pages are already mapped on both sides.
  mutable std::shared_ptr<ShmMapping> shm;
  mutable xcb_shm_seg_t shm_seg = 0;
  mutable bool shm_attached = false;

  ~Connection();

  void detach_shm() const;
  // The attached segment with room for `bytes` that no image holds any more,
  // made anew when there is none; null when the server refuses it.
  ShmMapping* free_shm(std::size_t bytes) const;
  xcb_window_t root() const { return screen->root; }
  bool extension_present(xcb_extension_t* extension) const;
  bool extension_named(std::string_view name) const;
  // The child of the root that holds `window`: the window manager's frame,
  // or the window itself when nothing reparented it.
  xcb_window_t top_level(xcb_window_t window) const;
  std::string atom_name(xcb_atom_t atom) const;
  std::string output_name(xcb_randr_output_t output) const;
  std::vector<std::string> output_names() const;
  bool root_is_blank() const;
  // The root's RESOURCE_MANAGER property (Xft.dpi and the like).
  std::string resources() const;
  // Z-pixmap pixels of a drawable, through shared memory when the server
  // offers it.
  protocol::NativeResult<screenshot::ScreenImage> get_image(xcb_drawable_t drawable, const screenshot::PixelRect& area,
                                                            bool has_alpha) const;

  // A client window's own properties (xcb_screen_window_properties.cpp).
  std::string title(xcb_window_t window) const;
  std::int32_t pid(xcb_window_t window) const;
  std::string class_name(xcb_window_t window) const;
  screenshot::WindowRole role(xcb_window_t window) const;
  bool keep_above(xcb_window_t window) const;
  // Back to front, as the window manager stacks them; without one, the
  // root's children.
  std::vector<xcb_window_t> stacking() const;
};

}  // namespace velmora::native::linux_platform
