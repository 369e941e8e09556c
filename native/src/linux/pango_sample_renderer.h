#pragma once
// Draws the text recognition warm-up samples with Pango and Cairo, opened at
// the first sample (see the source).

#include "screenshot/text_recognizer.h"

namespace velmora::native::linux_platform {

// 1024x256 pixels, white, one line of black "Helvetica" (fontconfig picks the
// nearest installed face, and a CJK font for CJK text) 64 pixels high, the
// baseline 160 pixels from the top and the text 32 pixels from the left.
class PangoSampleRenderer final : public screenshot::SampleRenderer {
 public:
  std::optional<screenshot::RgbImage> render(const std::string& text) const override;
};

}  // namespace velmora::native::linux_platform
