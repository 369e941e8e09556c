#pragma once
// Freezes every display into a folder before the capture overlay shows.

#include "cli/native_failure.h"
#include "screenshot/capture_preparation_request.h"

namespace velmora::native::screenshot {

class CapturePreparationService {
 public:
  virtual ~CapturePreparationService() = default;
  // The PreparedPayload: context, captures, discoveryMs, captureMs.
  virtual cli::NativeResult<core::json::Json> prepare(const CapturePreparationRequest& request) const = 0;
};

class UnavailableCapturePreparationService final : public CapturePreparationService {
 public:
  cli::NativeResult<core::json::Json> prepare(const CapturePreparationRequest&) const override {
    return cli::unavailable<core::json::Json>();
  }
};

}  // namespace velmora::native::screenshot
