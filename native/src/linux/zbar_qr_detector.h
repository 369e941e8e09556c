#pragma once
// QR detection with ZBar.

#include "screenshot/qr_detector.h"

namespace velmora::native::linux_platform {

// Every symbology off but QR; the scan reads an 8-bit grey (Y800) copy.
class ZbarQrDetector final : public screenshot::QrDetector {
 public:
  std::expected<std::vector<screenshot::QrSymbol>, screenshot::QrDetectorError> detect(
      const screenshot::RgbImage& image) const override;
};

}  // namespace velmora::native::linux_platform
