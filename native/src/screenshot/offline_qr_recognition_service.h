#pragma once
// QR recognition over the platform detector: reading order, the text filter
// and the reply limits.

#include <memory>
#include <string>
#include <vector>

#include "screenshot/qr_detector.h"
#include "screenshot/qr_recognition_service.h"

namespace velmora::native::screenshot {

inline constexpr int kQrRowBands = 20;
inline constexpr std::size_t kMaxQrValueBytes = 2'048;
inline constexpr std::size_t kMaxQrValues = 8;

// Reading order: codes whose centres share one of 20 horizontal bands run left
// to right, the bands from the top of the image down; equal codes keep the
// detector's order. Then text payloads of 1 to 2,048 bytes, first occurrence
// only, at most 8. A payload that is not UTF-8 is binary content and left out.
std::vector<std::string> qr_values_in_reading_order(std::vector<QrSymbol> symbols);

class OfflineQrRecognitionService final : public QrRecognitionService {
 public:
  OfflineQrRecognitionService(std::shared_ptr<const ImageDecoder> decoder, std::shared_ptr<const QrDetector> detector)
      : decoder_(std::move(decoder)), detector_(std::move(detector)) {}

  protocol::NativeResult<core::json::Json> recognize(const ImageRecognitionRequest& request) const override;

 private:
  std::shared_ptr<const ImageDecoder> decoder_;
  std::shared_ptr<const QrDetector> detector_;
};

}  // namespace velmora::native::screenshot
