#pragma once
// Text recognition with Tesseract 5's LSTM engine.

#include <optional>
#include <string>

#include "screenshot/text_recognizer.h"

namespace velmora::native::linux_platform {

// TESSDATA_PREFIX when set (as Tesseract reads it), else Debian's folder.
std::string tesseract_data_folder();

class TesseractTextRecognizer final : public screenshot::TextRecognizer {
 public:
  explicit TesseractTextRecognizer(std::string data_folder = tesseract_data_folder())
      : data_folder_(std::move(data_folder)) {}

  // A language is installed when its traineddata file is in the data folder.
  bool has_language(const std::string& language) const override;
  // Automatic page layout, dictionaries on; lines in Tesseract's reading order.
  std::expected<std::vector<std::string>, screenshot::TextRecognizerError> recognize_lines(
      const screenshot::RgbImage& image, const std::vector<std::string>& languages) const override;
  // The mean of Tesseract's word confidences beside the lines.
  std::expected<screenshot::ScoredLines, screenshot::TextRecognizerError> recognize_scored(
      const screenshot::RgbImage& image, const std::string& language) const override;
  // Tesseract's orientation and script detection (the "osd" model); where it
  // finds too little text, the script whose model reads the image with the
  // highest mean confidence (Latin, Han or Japanese, each installed).
  std::optional<std::string> detect_script(const screenshot::RgbImage& image) const override;

 private:
  std::string data_folder_;
};

}  // namespace velmora::native::linux_platform
