#pragma once
// Access to the microphone or the camera for a recording.

#include "models/capture_model.h"

namespace velmora::native::recording {

class CaptureDevicePermissionService {
 public:
  virtual ~CaptureDevicePermissionService() = default;
  // No prompt exists on this platform: the answer is the status found.
  virtual models::PermissionStatus request() const = 0;
};

}  // namespace velmora::native::recording
