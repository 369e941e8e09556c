#pragma once
// Hiding a window on X11 is asked of the server and finished by the window
// manager: the client is unmapped at once, but the frame the manager put it in
// (title bar and border) stays on the screen until the manager unmaps it in
// turn, and a tiling manager lays the other windows out again after that.
// What grabs the screen after a hide, a frozen capture above all, waits for the
// frame to go.
//
// Every call is a round trip on a connection of the watch's own: call them off
// the main thread.

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/linux/xcb_handles.h"

namespace velmora::shell::linux_platform {

class FrameWatch {
 public:
  // The window the manager shows `client` in: the client's ancestor just below
  // the root, or the client itself where nothing reparented it. Read before the
  // hide, as a manager hands an unmapped client back to the root. None when the
  // display or the window cannot be read.
  static std::optional<FrameWatch> of(std::uint32_t client);

  // Blocks until the frame is off the screen (unmapped or destroyed) or `limit`
  // passes; false on the limit.
  bool wait_off_screen(std::chrono::milliseconds limit);

  std::uint32_t frame() const { return frame_; }

 private:
  FrameWatch(platform::linux::XcbConnection connection, std::uint32_t frame)
      : connection_(std::move(connection)), frame_(frame) {}

  platform::linux::XcbConnection connection_;
  std::uint32_t frame_ = 0;
};

}  // namespace velmora::shell::linux_platform
