/*
 * Answers where the pointer is and how windows are stacked, and sends synthetic wheel clicks. The
 * public queries and the click take the mutex, then fetch the shared connections, which are opened
 * on first use and kept until the object is destroyed. Queries go over XCB and return nothing when
 * a reply is missing, while the click needs both the Xlib display and its XTest extension. So
 * windows can still be listed when clicking is impossible.
 */
#include "capture/scrolling/linux/x11_scroll_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace velmora::capture::scrolling::linux {

namespace {

// Owns one XCB reply, which the library allocates with malloc and leaves to the caller to free. It
// holds null when the request failed, so test it before using the arrow.
template <class T>
struct Reply {
  T* value;
  explicit Reply(T* v) : value(v) {}
  ~Reply() { std::free(value); }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  T* operator->() const { return value; }
  explicit operator bool() const { return value != nullptr; }
};

}  // namespace

// XCB for the queries, because its errors come back as values rather than
// through Xlib's process-wide error handler; Xlib only for the XTest click.
struct X11ScrollInput::Connections {
  xcb_connection_t* xcb = nullptr;
  xcb_window_t root = 0;
  xcb_atom_t stacking = XCB_NONE;
  xcb_atom_t pid = XCB_NONE;
  Display* xlib = nullptr;
  bool xtest = false;

  ~Connections() {
    if (xcb != nullptr) xcb_disconnect(xcb);
    if (xlib != nullptr) XCloseDisplay(xlib);
  }

  // The 1 asks only for an existing atom: a name no client has interned yet gives XCB_NONE instead
  // of being created.
  xcb_atom_t atom(std::string_view name) const {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(xcb, xcb_intern_atom(xcb, 1, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : XCB_NONE;
  }

  std::optional<std::uint32_t> cardinal(xcb_window_t window, xcb_atom_t property) const {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        xcb, xcb_get_property(xcb, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    // The length is in bytes and is 0 when the property is absent or of another type, so this also
    // covers a window that never set it.
    if (!reply || xcb_get_property_value_length(reply.value) < 4) return std::nullopt;
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.value), 4);
    return value;
  }

  // The child of the root that holds the window: its frame when reparented.
  xcb_window_t top_level(xcb_window_t window) const {
    // The bound keeps the walk finite if windows are reparented while it runs. A failed query ends
    // it at the last window reached.
    for (int depth = 0; depth < 64; ++depth) {
      Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(xcb, xcb_query_tree(xcb, window), nullptr));
      if (!tree || tree->parent == root || tree->parent == XCB_NONE) return window;
      window = tree->parent;
    }
    return window;
  }
};

X11ScrollInput::X11ScrollInput(std::function<bool()> trusted) : trusted_(std::move(trusted)) {}
X11ScrollInput::~X11ScrollInput() = default;

// Call with mutex_ held. The result is stored only once the XCB side is complete, so after a
// failure the half-made connections are closed and the next call tries again. A missing Xlib
// display is not a failure here; it just leaves xtest false.
X11ScrollInput::Connections* X11ScrollInput::connections() {
  if (connections_) return connections_.get();
  auto made = std::make_unique<Connections>();
  int screen_number = 0;
  made->xcb = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(made->xcb)) return nullptr;
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(made->xcb));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return nullptr;
  made->root = screens.data->root;
  made->stacking = made->atom("_NET_CLIENT_LIST_STACKING");
  made->pid = made->atom("_NET_WM_PID");
  made->xlib = XOpenDisplay(nullptr);
  if (made->xlib != nullptr) {
    int event = 0, error = 0, major = 0, minor = 0;
    made->xtest = XTestQueryExtension(made->xlib, &event, &error, &major, &minor) == True;
  }
  connections_ = std::move(made);
  return connections_.get();
}

bool X11ScrollInput::trusted() { return trusted_ && trusted_(); }

bool X11ScrollInput::can_post() {
  std::lock_guard lock(mutex_);
  auto* c = connections();
  return c != nullptr && c->xtest;
}

std::optional<ScrollPoint> X11ScrollInput::pointer() {
  std::lock_guard lock(mutex_);
  auto* c = connections();
  if (c == nullptr) return std::nullopt;
  Reply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(c->xcb, xcb_query_pointer(c->xcb, c->root), nullptr));
  if (!reply || !reply->same_screen) return std::nullopt;
  return ScrollPoint{static_cast<double>(reply->root_x), static_cast<double>(reply->root_y)};
}

std::optional<std::vector<StackedWindow>> X11ScrollInput::windows_front_to_back() {
  std::lock_guard lock(mutex_);
  auto* c = connections();
  if (c == nullptr || c->stacking == XCB_NONE) return std::nullopt;
  Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(
      c->xcb, xcb_get_property(c->xcb, 0, c->root, c->stacking, XCB_ATOM_WINDOW, 0, 4096), nullptr));
  if (!list || list->type != XCB_ATOM_WINDOW) return std::nullopt;
  const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.value));
  // Each window id takes 4 bytes: a 12-byte value holds 3 windows, visited as 2, 1, 0.
  const int count = xcb_get_property_value_length(list.value) / 4;
  std::vector<StackedWindow> out;
  for (int i = count - 1; i >= 0; --i) {  // the property lists bottom to top
    const xcb_window_t client = windows[i];
    const xcb_window_t frame = c->top_level(client);
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c->xcb, xcb_get_window_attributes(c->xcb, frame), nullptr));
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c->xcb, xcb_get_geometry(c->xcb, frame), nullptr));
    // A window may close between the reading of the list and these queries, which leaves a null
    // reply; a minimized one is not viewable. Both are skipped.
    if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    auto pid = c->cardinal(client, c->pid);
    // X11 sizes leave out the border, which lies on both sides: a frame 800 wide with a border of
    // 2 covers 804. The id and pid come from the client, the rectangle from its frame.
    const double border = geometry->border_width;
    out.push_back(StackedWindow{client, pid ? static_cast<std::int32_t>(*pid) : 0, 0,
                                {static_cast<double>(geometry->x), static_cast<double>(geometry->y),
                                 geometry->width + 2 * border, geometry->height + 2 * border}});
  }
  return out;
}

bool X11ScrollInput::post_wheel(ScrollDirection direction) {
  std::lock_guard lock(mutex_);
  auto* c = connections();
  if (c == nullptr || !c->xtest) return false;
  const unsigned int button = direction == ScrollDirection::up ? 4 : 5;
  const bool pressed = XTestFakeButtonEvent(c->xlib, button, True, CurrentTime) != 0;
  // Sent even when the press failed, so that a button is not left held down. Buttons 4 and 5 are
  // the X11 convention for wheel up and down.
  const bool released = XTestFakeButtonEvent(c->xlib, button, False, CurrentTime) != 0;
  XFlush(c->xlib);
  return pressed && released;
}

}  // namespace velmora::capture::scrolling::linux
