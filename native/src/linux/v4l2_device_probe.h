#pragma once
// Camera presence from the V4L2 device nodes.

#include <string>

#include "models/capture_model.h"

namespace velmora::native::linux_platform {

// Looks at every "video*" node in `device_folder`: a node that is a video
// capture device gives granted; otherwise a node this user may not open gives
// denied; no capture device at all gives restricted. Blocking.
models::PermissionStatus camera_status(const std::string& device_folder = "/dev");

}  // namespace velmora::native::linux_platform
