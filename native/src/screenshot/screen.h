#pragma once
// What the screenshot services need of the screen, in the X root window's own
// pixel space (origin at the root's top-left, y down). The Linux
// implementation is linux/xcb_screen; tests use a fake with fixed layouts.
// Conversion to points and display identifiers happens above this interface,
// in screen_geometry, so it is the same for every implementation.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/native_failure.h"

namespace velmora::native::screenshot {

// A rectangle of root-window pixels.
struct PixelRect {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool operator==(const PixelRect&) const = default;
};

struct ScreenMonitor {
  std::string id;  // the output's name, else the monitor's own name
  PixelRect bounds;
  bool is_primary = false;
  // The monitor's own pixels per root pixel: 1 on an X11 desktop; an output a
  // Wayland desktop scales has more than Xwayland's logical root shows.
  double pixel_scale = 1;
  bool operator==(const ScreenMonitor&) const = default;
};

// How a window presents itself to the window manager, mapped to a window
// layer by screen_geometry's table.
enum class WindowRole { normal, dialog, utility, toolbar, splash, menu, tooltip, notification, dock, desktop };

struct ScreenWindow {
  std::uint32_t id = 0;  // the client window, as the window manager lists it
  PixelRect frame;       // the top-level frame, decorations included
  std::string title;     // UTF-8
  std::int32_t pid = 0;  // 0 when unknown
  std::string class_name;
  WindowRole role = WindowRole::normal;
  bool keep_above = false;
  bool is_viewable = false;
  bool operator==(const ScreenWindow&) const = default;
};

// Pixels as the server delivers them: 4 bytes per pixel, blue, green, red and
// a fourth byte that is alpha only when `has_alpha`.
struct ScreenImage {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t stride = 0;  // bytes per row
  bool has_alpha = false;
  std::vector<std::uint8_t> bgra;
  // In place of `bgra`: memory the screen keeps for its next grab, lent to this
  // image for as long as the image holds it. Copying a frame out of it costs a
  // page fault per 4 KiB, which on a loaded machine took longer than the grab.
  std::shared_ptr<const std::uint8_t> lent{};
  std::size_t lent_bytes = 0;

  const std::uint8_t* pixels() const { return lent ? lent.get() : bgra.data(); }
  std::size_t pixel_bytes() const { return lent ? lent_bytes : bgra.size(); }
};

struct ScreenLayout {
  std::vector<ScreenMonitor> monitors;  // in the server's order
  std::optional<double> dpi;            // from the X resources, when they give one
};

class Screen {
 public:
  virtual ~Screen() = default;
  // Fails with permissionDenied when the display cannot be reached.
  virtual protocol::NativeResult<ScreenLayout> layout() const = 0;
  // Front to back; windows the window manager lists, unfiltered.
  virtual protocol::NativeResult<std::vector<ScreenWindow>> windows() const = 0;
  // The screen's current pixels inside `area`, which lies within the root and
  // one monitor, in that monitor's own pixels (its pixel_scale per root pixel).
  virtual protocol::NativeResult<ScreenImage> grab(const PixelRect& area) const = 0;
  // The window's own pixels, even where other windows cover it, cropped to
  // `size` from its frame's top-left.
  virtual protocol::NativeResult<ScreenImage> grab_window(std::uint32_t id, std::int64_t width,
                                                     std::int64_t height) const = 0;
  // Asks the window manager to bring the window forward; returns whether it
  // reports the window active. Never fails.
  virtual bool request_activation(std::uint32_t id) const = 0;
  virtual bool is_active(std::uint32_t id) const = 0;
};

}  // namespace velmora::native::screenshot
