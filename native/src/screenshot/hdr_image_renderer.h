#pragma once
// Renders an HDR capture folder into one image format, written into that folder.

#include <string>

#include "models/capture_model.h"
#include "protocol/native_failure.h"
#include "screenshot/hdr_image_format.h"

namespace velmora::native::screenshot {

class HdrImageRenderer {
 public:
  virtual ~HdrImageRenderer() = default;
  virtual protocol::NativeResult<models::OperationPayload> render(const std::string& directory,
                                                             HdrImageFormat format) const = 0;
};

}  // namespace velmora::native::screenshot
