#pragma once
// Which monitor a ScreenCast portal stream shows, and where a recorded area
// lies in that stream's pixels. Pure: the geometry comes from the portal's
// Start answer, the monitors from Xwayland's RandR (the outputs' logical
// geometry, the coordinates the recording's display and area are in).
//
// The portals differ in what they say of a stream: GNOME and KDE give its
// logical position and size; xdg-desktop-portal-wlr gives the position
// (0, 0) for every output and the size of its buffer in device pixels. So a
// position tells monitors apart only where it is not (0, 0), and a size
// matches a monitor either as it is or as a whole scale of it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "screenshot/screen.h"

namespace velmora::native::linux_platform {

struct ScreenCastStreamGeometry {
  struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Point&) const = default;
  };
  struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const Size&) const = default;
  };
  std::optional<Point> position;  // the portal's `position`, when it gives one
  std::optional<Size> size;       // the portal's `size`, when it gives one
  bool operator==(const ScreenCastStreamGeometry&) const = default;
};

enum class SharedMonitorVerdict {
  requested,  // the stream shows the monitor asked for
  other,      // it shows `shown`, another monitor
  unknown,    // the geometry cannot tell: the monitor asked for is assumed
};

struct SharedMonitor {
  SharedMonitorVerdict verdict = SharedMonitorVerdict::unknown;
  std::optional<screenshot::ScreenMonitor> shown;  // the monitor the stream shows, where known
  bool operator==(const SharedMonitor&) const = default;
};

// Which of `monitors` the stream of `stream` shows, against the one named
// `requested`.
SharedMonitor shared_monitor(const ScreenCastStreamGeometry& stream, std::span<const screenshot::ScreenMonitor> monitors,
                             std::string_view requested);

// `area`, in the own pixels of `monitor` (its root pixels times its
// pixel_scale, as a recording's scale factor counts them), in the pixels of
// that monitor's stream picture of `picture_width` x `picture_height`, grown
// outwards to whole pixels. A picture of another size than the monitor's own
// (a portal streaming a scaled output at its logical size) scales the area; a
// monitor the layout does not know counts as the picture's size.
screenshot::PixelRect area_in_stream(const screenshot::PixelRect& area,
                                     const std::optional<screenshot::ScreenMonitor>& monitor,
                                     std::int32_t picture_width, std::int32_t picture_height);

}  // namespace velmora::native::linux_platform
