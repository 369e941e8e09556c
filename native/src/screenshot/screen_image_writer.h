#pragma once
// Takes the pixels of a checked capture request and writes them as a PNG.

#include <optional>

#include "models/capture_request.h"
#include "protocol/native_failure.h"

namespace velmora::native::screenshot {

class ScreenImageWriter {
 public:
  virtual ~ScreenImageWriter() = default;
  // `window` is the live record of a window capture. The PNG is written with
  // blocking::write_output_file, so a symbolic link at the output path is
  // replaced, never followed or written through.
  virtual protocol::NativeResult<models::CapturedImagePayload> capture(
      const models::ValidatedCaptureRequest& request, const std::optional<models::WindowInfo>& window) const = 0;
};

class UnavailableScreenImageWriter final : public ScreenImageWriter {
 public:
  protocol::NativeResult<models::CapturedImagePayload> capture(const models::ValidatedCaptureRequest&,
                                                          const std::optional<models::WindowInfo>&) const override {
    return protocol::unavailable<models::CapturedImagePayload>();
  }
};

}  // namespace velmora::native::screenshot
