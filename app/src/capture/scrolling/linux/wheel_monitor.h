#pragma once
// The global wheel monitor on X11: XInput 2 raw button presses of buttons 4 to 7
// on the root window, read from a connection of its own whose socket is a GLib
// source of the main loop, so every wheel turn anywhere reaches `on_wheel` on
// the main thread.

#include <functional>
#include <memory>

namespace velmora::capture::scrolling::linux {

class WheelMonitor {
 public:
  // None when there is no X display or the server lacks XInput 2.
  static std::unique_ptr<WheelMonitor> start(std::function<void()> on_wheel);
  ~WheelMonitor();
  WheelMonitor(const WheelMonitor&) = delete;
  WheelMonitor& operator=(const WheelMonitor&) = delete;

  struct Impl;

 private:
  explicit WheelMonitor(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::capture::scrolling::linux
