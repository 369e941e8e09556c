/*
 * Takes, checks and releases an XInput2 grab of the seat's keyboard over the XCB connection
 * beneath GDK's Xlib display. Sending and reading the answer are separate calls, so the thread
 * that owns the GTK windows never waits for the server; the connection and sequence number in
 * KeyboardGrab link the two. The extension lookup is split the same way and should finish before
 * the first grab.
 */
#include "capture/panel/linux/xi_keyboard_grab.h"

#include <X11/Xlib-xcb.h>
#include <gdk/gdkx.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace velmora::capture::panel::linux {
namespace {

struct Keyboard {
  xcb_connection_t* connection = nullptr;
  xcb_input_device_id_t device = 0;
};

// Empty for a non-X11 display, a seat without a keyboard or a device not driven through XInput2,
// whose id these requests could not use.
std::optional<Keyboard> keyboard_of(GdkDisplay* display) {
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* keyboard = seat != nullptr ? gdk_seat_get_keyboard(seat) : nullptr;
  if (keyboard == nullptr || !GDK_IS_X11_DEVICE_XI2(keyboard)) return std::nullopt;
  xcb_connection_t* connection = XGetXCBConnection(GDK_DISPLAY_XDISPLAY(display));
  if (connection == nullptr) return std::nullopt;
  return Keyboard{connection, static_cast<xcb_input_device_id_t>(gdk_x11_device_get_id(keyboard))};
}

}  // namespace

xcb_connection_t* ask_for_keyboard_grabs(GdkDisplay* display) {
  auto keyboard = keyboard_of(display);
  if (!keyboard) return nullptr;
  // Only queues the query; without its cached answer, the first XInput request would block for a
  // round trip.
  xcb_prefetch_extension_data(keyboard->connection, &xcb_input_id);
  xcb_flush(keyboard->connection);
  return keyboard->connection;
}

void await_keyboard_grabs(xcb_connection_t* connection) {
  if (connection != nullptr) (void)xcb_get_extension_data(connection, &xcb_input_id);
}

std::optional<KeyboardGrab> send_keyboard_grab(GdkWindow* window) {
  if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return std::nullopt;
  auto keyboard = keyboard_of(gdk_window_get_display(window));
  if (!keyboard) return std::nullopt;
  // Xlib's queue goes first, so the grab follows the map it depends on.
  XFlush(GDK_WINDOW_XDISPLAY(window));
  const std::uint32_t mask =
      XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE | XCB_INPUT_XI_EVENT_MASK_FOCUS_IN |
      XCB_INPUT_XI_EVENT_MASK_FOCUS_OUT;
  // Async modes keep device events flowing during the grab. The 1 counts 32-bit mask words, not
  // events.
  auto cookie = xcb_input_xi_grab_device(
      keyboard->connection, static_cast<xcb_window_t>(gdk_x11_window_get_xid(window)), XCB_CURRENT_TIME, XCB_NONE,
      keyboard->device, XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_OWNER_NO_OWNER, 1,
      &mask);
  xcb_flush(keyboard->connection);
  return KeyboardGrab{keyboard->connection, cookie.sequence};
}

// Blocks until the server answers; call it once per grab, since reading consumes the reply. Zero
// means granted, -1 that an error or lost connection left no reply.
int keyboard_grab_status(const KeyboardGrab& grab) {
  xcb_generic_error_t* error = nullptr;
  auto* reply = xcb_input_xi_grab_device_reply(grab.connection, xcb_input_xi_grab_device_cookie_t{grab.sequence},
                                               &error);
  std::free(error);
  if (reply == nullptr) return -1;
  const int status = reply->status;
  std::free(reply);
  return status;
}

void release_keyboard(GdkDisplay* display) {
  auto keyboard = keyboard_of(display);
  if (!keyboard) return;
  XFlush(GDK_DISPLAY_XDISPLAY(display));
  xcb_input_xi_ungrab_device(keyboard->connection, XCB_CURRENT_TIME, keyboard->device);
  xcb_flush(keyboard->connection);
}

}  // namespace velmora::capture::panel::linux
