#pragma once
// The platform's QR code detector.

#include <expected>
#include <string>
#include <vector>

#include "screenshot/image_decoder.h"

namespace velmora::native::screenshot {

// One found code. The box is in image coordinates normalised to 0..1, y
// measured upwards from the bottom edge.
struct QrSymbol {
  std::string payload;  // the raw bytes the code carries
  double min_x = 0;
  double mid_y = 0;
};

enum class QrDetectorError { failed };

class QrDetector {
 public:
  virtual ~QrDetector() = default;
  // QR codes only, in the detector's own order. Blocking.
  virtual std::expected<std::vector<QrSymbol>, QrDetectorError> detect(const RgbImage& image) const = 0;
};

}  // namespace velmora::native::screenshot
