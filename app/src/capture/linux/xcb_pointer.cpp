/*
 * Reads the pointer's position from the X server and turns it into points. Opening connects, finds
 * the root window of the default screen and reads the origin once; each query then asks the server
 * anew and takes the scale from the context it is given. So the origin stays as it was at opening,
 * while the scale follows the caller's listing.
 */
#include "capture/linux/xcb_pointer.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>

#include "platform/linux/xcb_handles.h"

namespace velmora::capture::linux {

namespace {

using Disconnect = platform::linux::XcbDisconnect;
template <class T>
using Reply = platform::linux::XcbReply<T>;

class XcbPointer final : public display_tracker::PointerSource {
 public:
  XcbPointer(std::unique_ptr<xcb_connection_t, Disconnect> connection, xcb_window_t root, std::int32_t origin_x,
             std::int32_t origin_y)
      : connection_(std::move(connection)), root_(root), origin_x_(origin_x), origin_y_(origin_y) {}

  std::optional<display_tracker::Point> query(const platform::types::CaptureContextPayload& context) override {
    Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection_.get(), xcb_query_pointer(connection_.get(), root_), nullptr));
    // When the pointer is on another screen, the coordinates belong to that screen's root and mean
    // nothing here.
    if (!reply || !reply->same_screen) return std::nullopt;
    // X11 has one scale for the whole screen; every listed display carries it.
    double scale = context.displays.empty() ? 0 : context.displays.front().scale_factor;
    for (const auto& d : context.displays)
      if (d.is_primary) scale = d.scale_factor;
    // An empty listing leaves the scale at 0 and ends here, before the division.
    if (!std::isfinite(scale) || scale <= 0) return std::nullopt;
    // With an origin of 1920 and a scale of 2, a root x of 2920 gives (2920 - 1920) / 2 = 500;
    // left of the origin the result is negative.
    display_tracker::Point p{(reply->root_x - origin_x_) / scale, (reply->root_y - origin_y_) / scale};
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    return p;
  }

 private:
  std::unique_ptr<xcb_connection_t, Disconnect> connection_;
  xcb_window_t root_;
  std::int32_t origin_x_;
  std::int32_t origin_y_;
};

}  // namespace

std::unique_ptr<display_tracker::PointerSource> open_xcb_pointer() {
  int screen_number = 0;
  std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(nullptr, &screen_number));
  // xcb_connect reports failure through the connection's error state, so a non-null pointer alone
  // proves nothing.
  if (!connection || xcb_connection_has_error(connection.get())) return nullptr;
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return nullptr;
  xcb_window_t root = screens.data->root;

  // The primary monitor (else the first) is the origin of the points space.
  std::int32_t origin_x = 0;
  std::int32_t origin_y = 0;
  Reply<xcb_randr_get_monitors_reply_t> monitors(
      xcb_randr_get_monitors_reply(connection.get(), xcb_randr_get_monitors(connection.get(), root, 1), nullptr));
  if (monitors) {
    auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get());
    bool found = false;
    for (; it.rem > 0; xcb_randr_monitor_info_next(&it)) {
      // The first monitor holds the place until a primary one is found: with monitors at x 0 and
      // 1920, the second primary, the origin is 1920. Without a reply it stays 0, 0.
      if (!found || it.data->primary) {
        origin_x = it.data->x;
        origin_y = it.data->y;
        found = true;
        if (it.data->primary) break;
      }
    }
  }
  return std::make_unique<XcbPointer>(std::move(connection), root, origin_x, origin_y);
}

}  // namespace velmora::capture::linux
