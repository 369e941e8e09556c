#pragma once
// Whether offline speech recognition can be used.

#include "models/capture_model.h"

namespace velmora::native::screenshot {

class SpeechPermissionService {
 public:
  virtual ~SpeechPermissionService() = default;
  // No prompt exists on this platform: the answer is the status found.
  virtual models::PermissionStatus request() const = 0;
};

}  // namespace velmora::native::screenshot
