/*
 * Replaces the overlay's event loop and windows so that everything happens inside the test's own
 * calls. Each created window shares a FakeWindowState with the loop's windows list; the code under
 * test changes it through the Window, and the test reads it or sends input through its events
 * pointer. Nothing here takes a lock, so it all has to stay on one thread.
 */
#pragma once
// An overlay loop that runs everything on the test's thread: posted tasks at
// once, timers when the test calls tick(), windows that only remember what
// they were told.

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "recording/overlay_window.h"

namespace velmora::native::testing {

struct FakeWindowState {
  std::uint32_t id = 0;
  recording::OverlayWindowOptions options;
  recording::OverlayWindowEvents* events = nullptr;
  image::PixelRect frame{0, 0, 1, 1};
  std::optional<std::pair<std::int32_t, std::int32_t>> picture;  // size of the shown picture
  int pictures_shown = 0;
  int raises = 0;
  int focus_requests = 0;
  bool open = true;
};

class FakeOverlayLoop final : public recording::OverlayLoop {
 public:
  bool on_loop_thread() const override { return true; }
  // The task has finished by the time post() returns, so one posted from inside another runs
  // nested, not after it.
  void post(std::function<void()> task) override { task(); }
  TimerId start_timer(std::chrono::nanoseconds interval, std::function<void()> tick) override {
    // Ids start at 1, so 0 is never handed out as a timer.
    timers_[++last_] = {interval, std::move(tick)};
    return last_;
  }
  void stop_timer(TimerId id) override { timers_.erase(id); }

  std::unique_ptr<recording::OverlayWindow> create_window(const recording::OverlayWindowOptions& options,
                                                          recording::OverlayWindowEvents* events) override {
    auto state = std::make_shared<FakeWindowState>();
    state->id = next_window_++;
    state->options = options;
    state->events = events;
    // The list keeps the state of closed windows too, in order of creation, with open set to
    // false.
    windows.push_back(state);
    return std::make_unique<Window>(state);
  }

  // Runs every timer once, as if its interval had passed.
  void tick() {
    // The callbacks are copied first because one may start or stop timers and so change the map
    // during the walk. A timer stopped by an earlier callback still runs in this round, and a new
    // one waits for the next tick().
    std::vector<std::function<void()>> ticks;
    for (auto& [id, t] : timers_) ticks.push_back(t.tick);
    for (auto& f : ticks) f();
  }
  std::vector<std::chrono::nanoseconds> timer_intervals() const {
    std::vector<std::chrono::nanoseconds> out;
    for (const auto& [id, t] : timers_) out.push_back(t.interval);
    return out;
  }

  std::vector<std::shared_ptr<FakeWindowState>> windows;

 private:
  struct Timer {
    std::chrono::nanoseconds interval;
    std::function<void()> tick;
  };
  class Window final : public recording::OverlayWindow {
   public:
    explicit Window(std::shared_ptr<FakeWindowState> s) : s_(std::move(s)) {}
    ~Window() override { s_->open = false; }
    std::uint32_t window_number() const override { return s_->id; }
    void set_frame(const image::PixelRect& f) override {
      // Width and height are raised to at least 1, so a 0x5 frame is stored as 1x5 and frame()
      // returns that.
      s_->frame = {f.x, f.y, std::max(1, f.width), std::max(1, f.height)};
    }
    image::PixelRect frame() const override { return s_->frame; }
    void show(const image::Image* picture) override {
      // Only the size of the picture is kept, so the image need not outlive the call; a null
      // picture clears it and leaves pictures_shown alone.
      if (picture) {
        s_->picture = std::pair{picture->width(), picture->height()};
        ++s_->pictures_shown;
      } else {
        s_->picture.reset();
      }
    }
    void raise() override { ++s_->raises; }
    void take_keyboard_focus() override { ++s_->focus_requests; }
    void sync() override {}

   private:
    std::shared_ptr<FakeWindowState> s_;
  };

  std::map<TimerId, Timer> timers_;
  TimerId last_ = 0;
  std::uint32_t next_window_ = 0x400001;
};

}  // namespace velmora::native::testing
