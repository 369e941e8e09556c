/*
 * Reports whether Shift, Control, Alt or Super is down by asking the X server for the pointer's
 * state, whose reply also carries the modifier bits. One private connection serves the object's
 * whole life, and a mutex lets callers on different threads share it.
 */
#include "lifecycle/shortcuts/linux/x11_modifier_probe.h"

#include <X11/Xlib.h>

#include <mutex>

namespace velmora::lifecycle::shortcuts {

namespace {

struct DisplayCloser {
  // unique_ptr skips its deleter for a null pointer, so a failed XOpenDisplay never reaches
  // XCloseDisplay.
  void operator()(Display* display) const { XCloseDisplay(display); }
};

class X11ModifierProbe final : public ModifierProbe {
 public:
  X11ModifierProbe() : display_(XOpenDisplay(nullptr)) {}

  std::optional<bool> any_held() override {
    std::lock_guard lock(mutex_);
    if (!display_) return std::nullopt;
    Window root = DefaultRootWindow(display_.get());
    Window root_return = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display_.get(), root, &root_return, &child, &root_x, &root_y, &x, &y, &mask)) {
      return std::nullopt;
    }
    // Caps Lock and the pointer buttons have bits in the same mask and are left out: LockMask
    // alone gives false, LockMask with ShiftMask gives true.
    return (mask & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask)) != 0;
  }

 private:
  std::mutex mutex_;  // one request at a time on the connection
  std::unique_ptr<Display, DisplayCloser> display_;  // guarded by mutex_
};

}  // namespace

std::shared_ptr<ModifierProbe> make_x11_modifier_probe() { return std::make_shared<X11ModifierProbe>(); }

}  // namespace velmora::lifecycle::shortcuts
