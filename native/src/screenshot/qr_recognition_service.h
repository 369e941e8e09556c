#pragma once
// QR code detection in a captured image.

#include "protocol/native_failure.h"
#include "screenshot/image_recognition_request.h"

namespace velmora::native::screenshot {

class QrRecognitionService {
 public:
  virtual ~QrRecognitionService() = default;
  // The QrPayload {values}.
  virtual protocol::NativeResult<core::json::Json> recognize(const ImageRecognitionRequest& request) const = 0;
};

}  // namespace velmora::native::screenshot
