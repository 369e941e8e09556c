#pragma once
// Renders an HDR capture folder into one image format, written into that folder.

#include <string>

#include "cli/native_failure.h"
#include "models/capture_model.h"
#include "screenshot/hdr_image_format.h"

namespace velmora::native::screenshot {

class HdrImageRenderer {
 public:
  virtual ~HdrImageRenderer() = default;
  virtual cli::NativeResult<models::OperationPayload> render(const std::string& directory,
                                                             HdrImageFormat format) const = 0;
};

// HDR displays do not exist on this platform.
class UnavailableHdrImageRenderer final : public HdrImageRenderer {
 public:
  cli::NativeResult<models::OperationPayload> render(const std::string&, HdrImageFormat) const override {
    return cli::unavailable<models::OperationPayload>();
  }
};

}  // namespace velmora::native::screenshot
