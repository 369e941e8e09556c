/*
 * Asks the X server for one window's map state over a short-lived connection, answering false when
 * the connection or the query fails.
 */
#include "linux/xcb_window_map_probe.h"

#include <xcb/xcb.h>

#include "linux/xcb_reply.h"

namespace velmora::native::linux_platform {

bool XcbWindowMapProbe::is_mapped(std::uint32_t window) const {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  // xcb_connect returns an object even on failure, and that too has to be released with
  // xcb_disconnect.
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  XcbReply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
  // A window that is mapped but has an unmapped ancestor (unviewable) still counts as mapped.
  const bool mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
  xcb_disconnect(c);
  return mapped;
}

}  // namespace velmora::native::linux_platform
