#pragma once
// Offline text recognition of a captured image.

#include "cli/native_failure.h"
#include "models/capture_model.h"
#include "screenshot/image_recognition_request.h"

namespace velmora::native::screenshot {

class TextRecognitionService {
 public:
  virtual ~TextRecognitionService() = default;
  // The TextPayload {text}.
  virtual cli::NativeResult<core::json::Json> recognize(const ImageRecognitionRequest& request) const = 0;
  // One recognition of a rendered sample, so that later ones start fast.
  virtual cli::NativeResult<models::OperationPayload> warm() const = 0;
};

class UnavailableTextRecognitionService final : public TextRecognitionService {
 public:
  cli::NativeResult<core::json::Json> recognize(const ImageRecognitionRequest&) const override {
    return cli::unavailable<core::json::Json>();
  }
  cli::NativeResult<models::OperationPayload> warm() const override {
    return cli::unavailable<models::OperationPayload>();
  }
};

}  // namespace velmora::native::screenshot
