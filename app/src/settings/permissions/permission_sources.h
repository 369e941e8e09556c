#pragma once
// Where the in-process permission answers come from. X11 grants nothing per
// application: screen recording is in force when the X display answers,
// accessibility when the AT-SPI bus does, and microphone and camera follow the
// devices present (the same rules as velmora-native's permission layer). A
// Wayland desktop's Screenshot portal may keep its grant in the portals'
// permission store.

#include <memory>

#include "platform/types.h"

namespace velmora::settings::permissions {

using platform::types::PermissionStatus;

class PermissionSources {
 public:
  virtual ~PermissionSources() = default;
  // Each may block briefly (a connection attempt, a device scan).
  virtual bool display_reachable() = 0;
  virtual bool accessibility_bus_reachable() = 0;
  // A PulseAudio source that is not a sink's monitor: granted; a server
  // without one: restricted; no server: notDetermined.
  virtual PermissionStatus microphone() = 0;
  // A V4L2 video capture node: granted; only nodes this user may not open:
  // denied; none: restricted.
  virtual PermissionStatus camera() = 0;
  // The Screenshot portal's stored grant for programs outside a sandbox:
  // granted, denied, or notDetermined where the desktop keeps none.
  virtual PermissionStatus screenshot_grant() = 0;
};

std::shared_ptr<PermissionSources> make_linux_permission_sources();

}  // namespace velmora::settings::permissions
