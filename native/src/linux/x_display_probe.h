#pragma once
namespace velmora::native::linux_platform {
// Opens and closes a connection to $DISPLAY. Blocking.
bool x_display_reachable();
}  // namespace velmora::native::linux_platform
