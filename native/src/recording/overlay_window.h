#pragma once
// The helper's floating overlay windows and the loop thread they live on.
//
// The camera bubble and the shortcut badge are override-redirect X windows on
// one connection owned by one thread (linux/overlay_window): its loop reads X
// events, runs timers on CLOCK_MONOTONIC and the tasks posted from other
// threads. Every window call and every events callback happens on that thread;
// overlays check it with on_loop_thread(). Tests use a fake loop that runs
// everything on the test's thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>

#include "image/image.h"

namespace velmora::native::recording {

enum class OverlayKey { escape, left, right, up, down, other };

// Root pixels, origin at the top-left of the X screen.
struct OverlayPoint {
  double x = 0;
  double y = 0;
  bool operator==(const OverlayPoint&) const = default;
};

class OverlayWindowEvents {
 public:
  virtual ~OverlayWindowEvents() = default;
  // The first button went down on the window; motions and the release follow
  // until it comes up, also outside the window.
  virtual void pointer_pressed(OverlayPoint root) = 0;
  virtual void pointer_dragged(OverlayPoint root) = 0;
  virtual void pointer_released(OverlayPoint root) = 0;
  virtual void key_pressed(OverlayKey key) = 0;
};

struct OverlayWindowOptions {
  // Pointer input passes through to the windows below (empty input shape);
  // such a window never gets events.
  bool click_through = false;
};

class OverlayWindow {
 public:
  virtual ~OverlayWindow() = default;
  // The X window id, fixed for the window's life; readable from any thread.
  virtual std::uint32_t window_number() const = 0;
  // Root pixels; sides below 1 become 1.
  virtual void set_frame(const image::PixelRect& frame) = 0;
  virtual image::PixelRect frame() const = 0;
  // The picture (premultiplied, the frame's size) becomes the window's content;
  // without a compositing manager its transparent pixels are cut away with a
  // bounding shape and the rest is drawn opaque. None: the window is empty.
  virtual void show(const image::Image* picture) = 0;
  // Above every other top-level window.
  virtual void raise() = 0;
  virtual void take_keyboard_focus() = 0;
  // Sends everything queued to the server and waits until it was handled.
  virtual void sync() = 0;
};

class OverlayLoop {
 public:
  using TimerId = std::uint64_t;
  virtual ~OverlayLoop() = default;
  virtual bool on_loop_thread() const = 0;
  // Runs `task` on the loop thread, in posting order. Callable from any thread.
  virtual void post(std::function<void()> task) = 0;
  // Loop thread only. A repeating timer; the first tick one interval from now.
  virtual TimerId start_timer(std::chrono::nanoseconds interval, std::function<void()> tick) = 0;
  virtual void stop_timer(TimerId id) = 0;
  // Loop thread only. A mapped window above the others, 1 x 1 at (0, 0) until
  // placed. `events` must outlive the window; destroying the window closes it.
  virtual std::unique_ptr<OverlayWindow> create_window(const OverlayWindowOptions& options,
                                                       OverlayWindowEvents* events) = 0;
};

// Runs `work` on the loop thread and returns once it has run: at once when
// called there, else posted and waited for.
inline void run_on_loop(OverlayLoop& loop, const std::function<void()>& work) {
  if (loop.on_loop_thread()) {
    work();
    return;
  }
  std::promise<void> done;
  loop.post([&] {
    work();
    done.set_value();
  });
  done.get_future().wait();
}

}  // namespace velmora::native::recording
