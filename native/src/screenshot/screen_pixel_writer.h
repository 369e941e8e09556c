#pragma once
// Captures a checked request from a Screen and writes the PNG through
// blocking::write_output_file. Regions and displays come from the screen as
// shown; a window comes from its own pixels, after it was brought forward.

#include <memory>

#include "screenshot/png_encoder.h"
#include "screenshot/screen.h"
#include "screenshot/screen_image_writer.h"

namespace velmora::native::screenshot {

class ScreenPixelWriter final : public ScreenImageWriter {
 public:
  ScreenPixelWriter(std::shared_ptr<const Screen> screen, PngCompression compression)
      : screen_(std::move(screen)), compression_(compression) {}

  protocol::NativeResult<models::CapturedImagePayload> capture(
      const models::ValidatedCaptureRequest& request, const std::optional<models::WindowInfo>& window) const override;

 private:
  std::shared_ptr<const Screen> screen_;
  PngCompression compression_;
};

}  // namespace velmora::native::screenshot
