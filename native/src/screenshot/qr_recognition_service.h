#pragma once
// QR code detection in a captured image.

#include "cli/native_failure.h"
#include "screenshot/image_recognition_request.h"

namespace velmora::native::screenshot {

class QrRecognitionService {
 public:
  virtual ~QrRecognitionService() = default;
  // The QrPayload {values}.
  virtual cli::NativeResult<core::json::Json> recognize(const ImageRecognitionRequest& request) const = 0;
};

class UnavailableQrRecognitionService final : public QrRecognitionService {
 public:
  cli::NativeResult<core::json::Json> recognize(const ImageRecognitionRequest&) const override {
    return cli::unavailable<core::json::Json>();
  }
};

}  // namespace velmora::native::screenshot
