/*
 * Finds a top-level X11 window by process id and asks the window manager to activate it. The
 * public function posts the work to the main thread and returns a future at once. There the root
 * window's client list is read, each client's process id is compared, and a client message goes
 * out for the first match. One helper reads both kinds of property.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <vector>

#include "shell/main_thread.h"
#include "window_presentation/external_activation.h"

namespace velmora::window_presentation {
namespace {

struct XFreeDeleter {
  void operator()(unsigned char* data) const {
    if (data != nullptr) XFree(data);
  }
};

// The CARDINAL/WINDOW list of `property` on `window`; nullopt when absent.
std::optional<std::vector<unsigned long>> long_list(Display* display, Window window, Atom property, Atom type) {
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* raw = nullptr;
  // Offset and length count 32-bit units, so one call reads up to 4096 entries.
  if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actual_type, &format, &count, &remaining,
                         &raw) != Success) {
    return std::nullopt;
  }
  // Owned before the checks below, so an early return still frees Xlib's buffer.
  std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
  if (actual_type != type || format != 32 || data == nullptr) return std::nullopt;
  // Xlib returns format 32 data as an array of C longs, whatever their size. On 64-bit Linux three
  // entries take 24 bytes, so reading them as 32-bit integers would give wrong values.
  auto* values = reinterpret_cast<unsigned long*>(data.get());
  return std::vector<unsigned long>(values, values + count);
}

// Main thread: the window manager's client list gives the top-levels; the
// first whose _NET_WM_PID is `pid` is activated as a pager would.
bool activate_on_main_thread(std::uint32_t pid) {
  GdkDisplay* gdk_display = gdk_display_get_default();
  // GDK may run on another backend, such as Wayland, where the Xlib calls below have no display to
  // use.
  if (gdk_display == nullptr || !GDK_IS_X11_DISPLAY(gdk_display)) return false;
  Display* display = gdk_x11_display_get_xdisplay(gdk_display);
  Window root = DefaultRootWindow(display);
  Atom client_list = XInternAtom(display, "_NET_CLIENT_LIST", False);
  Atom wm_pid = XInternAtom(display, "_NET_WM_PID", False);
  Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  auto clients = long_list(display, root, client_list, XA_WINDOW);
  if (!clients) return false;  // no window manager keeps a client list
  // A client can close between the list read and its property read. The trap catches the resulting
  // X error, which GDK would otherwise treat as fatal.
  gdk_x11_display_error_trap_push(gdk_display);
  std::optional<Window> target;
  for (unsigned long client : *clients) {
    auto pids = long_list(display, client, wm_pid, XA_CARDINAL);
    // Clients without the property are passed over. With process ids 40, 52, 52 in the list and
    // `pid` 52, the second client is chosen.
    if (pids && !pids->empty() && (*pids)[0] == pid) {
      target = client;
      break;
    }
  }
  if (target) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = *target;
    event.xclient.message_type = active;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // source: a pager, so the request is honoured
    event.xclient.data.l[1] = static_cast<long>(gtk_get_current_event_time());
    // Sent to the root window with these masks, the message reaches the window manager, which
    // listens there for such requests.
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
  }
  bool failed = gdk_x11_display_error_trap_pop(gdk_display) != 0;
  return target.has_value() && !failed;
}

}  // namespace

std::future<bool> activate_external_application(std::uint32_t pid) {
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> result = answer->get_future();
  // The task shares ownership of the promise, since this function returns before the task has to
  // run.
  shell::main_thread::post([answer, pid] { answer->set_value(activate_on_main_thread(pid)); });
  return result;
}

}  // namespace velmora::window_presentation
