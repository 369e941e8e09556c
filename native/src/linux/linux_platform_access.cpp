#include "linux/linux_platform_access.h"

#include "linux/pulse_source_probe.h"
#include "linux/v4l2_device_probe.h"
#include "linux/x_display_probe.h"
#include "platform/speech_model_probe.h"

namespace velmora::native::linux_platform {

bool LinuxPlatformAccess::display_reachable() const { return x_display_reachable(); }
models::PermissionStatus LinuxPlatformAccess::microphone() const { return microphone_status(probe_pulse_sources()); }
models::PermissionStatus LinuxPlatformAccess::camera() const { return camera_status(); }
models::PermissionStatus LinuxPlatformAccess::speech() const { return platform::speech_status(); }

}  // namespace velmora::native::linux_platform
