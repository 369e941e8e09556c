#pragma once
// What the platform lets this helper use. Linux has no permission prompts: X11
// needs no screen or input permission once the display opens, and capture
// devices and speech models are either there or not.

#include "models/capture_model.h"

namespace velmora::native::permissions {

class PlatformAccess {
 public:
  virtual ~PlatformAccess() = default;
  // Whether the X display opens: screen capture and input monitoring need no
  // more than that on X11.
  virtual bool display_reachable() const = 0;
  virtual models::PermissionStatus microphone() const = 0;
  virtual models::PermissionStatus camera() const = 0;
  virtual models::PermissionStatus speech() const = 0;
};

}  // namespace velmora::native::permissions
