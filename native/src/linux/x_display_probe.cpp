#include "linux/x_display_probe.h"

#include <xcb/xcb.h>

#include <memory>

namespace velmora::native::linux_platform {

bool x_display_reachable() {
  // xcb_connect always returns a connection object, failed or not, and it must
  // be disconnected either way.
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                          xcb_disconnect);
  return connection && xcb_connection_has_error(connection.get()) == 0;
}

}  // namespace velmora::native::linux_platform
