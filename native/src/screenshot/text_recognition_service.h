#pragma once
// Offline text recognition of a captured image.

#include "models/capture_model.h"
#include "protocol/native_failure.h"
#include "screenshot/image_recognition_request.h"

namespace velmora::native::screenshot {

class TextRecognitionService {
 public:
  virtual ~TextRecognitionService() = default;
  // The TextPayload {text}.
  virtual protocol::NativeResult<core::json::Json> recognize(const ImageRecognitionRequest& request) const = 0;
  // One recognition of a rendered sample, so that later ones start fast.
  virtual protocol::NativeResult<models::OperationPayload> warm() const = 0;
};

}  // namespace velmora::native::screenshot
