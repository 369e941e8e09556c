#pragma once
// PlatformAccess answered from the X display, PulseAudio, V4L2 and the speech
// model folder. Every question is asked afresh: nothing is cached.

#include "permissions/platform_access.h"

namespace velmora::native::linux_platform {

class LinuxPlatformAccess final : public permissions::PlatformAccess {
 public:
  bool display_reachable() const override;
  models::PermissionStatus microphone() const override;
  models::PermissionStatus camera() const override;
  models::PermissionStatus speech() const override;
};

}  // namespace velmora::native::linux_platform
