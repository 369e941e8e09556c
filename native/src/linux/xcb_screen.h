#pragma once
// The Screen of the X display in $DISPLAY, over XCB: RandR monitors, the
// EWMH client list, MIT-SHM grabs and Composite window pixmaps. One
// connection, opened on first use and again after the server dropped it.
//
// On the rootless Xwayland of a Wayland session the root holds no pixels:
// every call refuses there, except the still-frame pair, which takes its
// monitors from Xwayland's RandR (it mirrors the outputs' logical geometry),
// each output's own pixel size from the compositor (linux/wayland_outputs)
// and its pixels from the desktop's Screenshot portal, cut in those pixels. Which session it is,
// is decided once per connection by core/session_kind, the app's rule too.
//
// A grab leaves out the windows unshared_windows lists: repainted from the
// Composite pixmaps beneath them under a compositing manager, else moved aside
// for the grab (at most 700 ms for the screen beneath to be repainted).

#include <memory>
#include <mutex>

#include "screenshot/screen.h"

namespace velmora::native::linux_platform {

class XcbScreen final : public screenshot::Screen {
 public:
  XcbScreen();
  ~XcbScreen() override;

  protocol::NativeResult<screenshot::ScreenLayout> layout() const override;
  protocol::NativeResult<std::vector<screenshot::ScreenWindow>> windows() const override;
  protocol::NativeResult<screenshot::ScreenImage> grab(const screenshot::PixelRect& area) const override;
  protocol::NativeResult<screenshot::ScreenImage> grab_window(std::uint32_t id, std::int64_t width,
                                                         std::int64_t height) const override;
  bool request_activation(std::uint32_t id) const override;
  bool is_active(std::uint32_t id) const override;

  // Opens the display and grabs the whole root once into the grab memory, so
  // a later freeze finds both ready, its pages mapped; the pixels are dropped.
  void warm_up() const;

  // layout() and grab() for a frozen frame: the same on an X11 desktop; in a
  // Wayland session Xwayland's monitors and the Screenshot portal's pixels.
  protocol::NativeResult<screenshot::ScreenLayout> still_layout() const;
  protocol::NativeResult<screenshot::ScreenImage> still_grab(const screenshot::PixelRect& area) const;

  // Whether the display is the rootless Xwayland of a Wayland session, where
  // recordings stream through the ScreenCast portal instead; false when the
  // display cannot be reached.
  bool is_wayland_session() const;

  struct Connection;

 private:
  // Under mutex_. None when the display cannot be reached.
  Connection* connection() const;

  protocol::NativeResult<screenshot::ScreenLayout> read_layout(bool stills) const;
  protocol::NativeResult<screenshot::ScreenImage> read_pixels(const screenshot::PixelRect& area, bool stills) const;
  protocol::NativeResult<screenshot::ScreenImage> portal_grab(const Connection& x,
                                                         const screenshot::PixelRect& area) const;

  mutable std::mutex mutex_;
  mutable std::unique_ptr<Connection> connection_;  // guarded by mutex_
};

// The screen of frozen frames and still captures: an XcbScreen's still-frame
// pair as its layout and grab, everything else as the XcbScreen answers it.
class StillFrameScreen final : public screenshot::Screen {
 public:
  explicit StillFrameScreen(std::shared_ptr<const XcbScreen> screen) : screen_(std::move(screen)) {}

  protocol::NativeResult<screenshot::ScreenLayout> layout() const override { return screen_->still_layout(); }
  protocol::NativeResult<std::vector<screenshot::ScreenWindow>> windows() const override { return screen_->windows(); }
  protocol::NativeResult<screenshot::ScreenImage> grab(const screenshot::PixelRect& area) const override {
    return screen_->still_grab(area);
  }
  protocol::NativeResult<screenshot::ScreenImage> grab_window(std::uint32_t id, std::int64_t width,
                                                         std::int64_t height) const override {
    return screen_->grab_window(id, width, height);
  }
  bool request_activation(std::uint32_t id) const override { return screen_->request_activation(id); }
  bool is_active(std::uint32_t id) const override { return screen_->is_active(id); }

 private:
  std::shared_ptr<const XcbScreen> screen_;
};

}  // namespace velmora::native::linux_platform
