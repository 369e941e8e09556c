/*
 * Reports wheel turns made anywhere on the X11 screen. Starting a monitor opens a display
 * connection, selects raw button presses on the root window and gives the connection's socket to
 * the main loop. Each time the socket turns readable, the queued events are drained and the wheel
 * presses among them passed to the callback.
 */
#include "capture/scrolling/linux/wheel_monitor.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <glib-unix.h>

namespace velmora::capture::scrolling::linux {

struct WheelMonitor::Impl {
  Display* display = nullptr;
  int opcode = 0;
  guint source = 0;
  std::function<void()> on_wheel;

  ~Impl() {
    // The source goes first: it watches the display's socket and holds a raw pointer to this
    // object, so it must not outlive either.
    if (source != 0) g_source_remove(source);
    if (display != nullptr) XCloseDisplay(display);
  }

  void drain() {
    // Xlib can read several events off the socket at once, and those left in its queue would not
    // make the socket readable again.
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      XGenericEventCookie* cookie = &event.xcookie;
      if (cookie->type != GenericEvent || cookie->extension != opcode || !XGetEventData(display, cookie)) continue;
      bool wheel = false;
      if (cookie->evtype == XI_RawButtonPress) {
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        wheel = raw->detail >= 4 && raw->detail <= 7;
      }
      XFreeEventData(display, cookie);
      if (wheel) on_wheel();
    }
  }
};

std::unique_ptr<WheelMonitor> WheelMonitor::start(std::function<void()> on_wheel) {
  auto impl = std::make_unique<Impl>();
  impl->on_wheel = std::move(on_wheel);
  impl->display = XOpenDisplay(nullptr);
  if (impl->display == nullptr) return nullptr;
  int event = 0, error = 0;
  if (!XQueryExtension(impl->display, "XInputExtension", &impl->opcode, &event, &error)) return nullptr;
  int major = 2, minor = 0;
  if (XIQueryVersion(impl->display, &major, &minor) != Success) return nullptr;

  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawButtonPress);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof(bits)), bits};
  XISelectEvents(impl->display, DefaultRootWindow(impl->display), &mask, 1);
  // The selection waits in Xlib's output buffer until it is flushed.
  XFlush(impl->display);

  impl->source = g_unix_fd_add(
      ConnectionNumber(impl->display), G_IO_IN,
      [](gint, GIOCondition, gpointer data) -> gboolean {
        static_cast<Impl*>(data)->drain();
        return G_SOURCE_CONTINUE;
      },
      impl.get());
  return std::unique_ptr<WheelMonitor>(new WheelMonitor(std::move(impl)));
}

WheelMonitor::WheelMonitor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WheelMonitor::~WheelMonitor() = default;

}  // namespace velmora::capture::scrolling::linux
