#pragma once
// Reads recognition sources with Leptonica (PNG, JPEG, TIFF, GIF, WebP, BMP,
// PNM), the image library the text recogniser is built on.

#include "screenshot/image_decoder.h"

namespace velmora::native::linux_platform {

class LeptonicaImageDecoder final : public screenshot::ImageDecoder {
 public:
  // Silences Leptonica's own messages: a refused file is answered by the
  // command, and its complaints would only clutter standard error.
  LeptonicaImageDecoder();

  std::optional<screenshot::ImageHeader> header(std::span<const std::uint8_t> bytes) const override;
  std::optional<screenshot::RgbImage> decode(std::span<const std::uint8_t> bytes) const override;
};

}  // namespace velmora::native::linux_platform
