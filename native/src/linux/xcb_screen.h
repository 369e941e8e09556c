#pragma once
// The Screen of the X display in $DISPLAY, over XCB: RandR monitors, the
// EWMH client list, MIT-SHM grabs and Composite window pixmaps. One
// connection, opened on first use and again after the server dropped it.

#include <memory>
#include <mutex>

#include "screenshot/screen.h"

namespace velmora::native::linux_platform {

class XcbScreen final : public screenshot::Screen {
 public:
  XcbScreen();
  ~XcbScreen() override;

  cli::NativeResult<screenshot::ScreenLayout> layout() const override;
  cli::NativeResult<std::vector<screenshot::ScreenWindow>> windows() const override;
  cli::NativeResult<screenshot::ScreenImage> grab(const screenshot::PixelRect& area) const override;
  cli::NativeResult<screenshot::ScreenImage> grab_window(std::uint32_t id, std::int64_t width,
                                                         std::int64_t height) const override;
  bool request_activation(std::uint32_t id) const override;
  bool is_active(std::uint32_t id) const override;

  // Opens the display and grabs the whole root once into the grab memory, so
  // a later freeze finds both ready, its pages mapped; the pixels are dropped.
  void warm_up() const;

  struct Connection;

 private:
  // Under mutex_. None when the display cannot be reached.
  Connection* connection() const;

  mutable std::mutex mutex_;
  mutable std::unique_ptr<Connection> connection_;  // guarded by mutex_
};

}  // namespace velmora::native::linux_platform
