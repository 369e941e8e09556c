#pragma once
// The share chooser for one image. Made, used and released on the main thread.

#include <memory>
#include <string>

#include "protocol/native_failure.h"

namespace velmora::native::screenshot {

class ShareService {
 public:
  virtual ~ShareService() = default;
  virtual protocol::NativeResult<void> share_image(const std::string& path) = 0;
};

// Makes a fresh service; called on the main thread only.
using ShareServiceFactory = std::unique_ptr<ShareService> (*)();

}  // namespace velmora::native::screenshot
