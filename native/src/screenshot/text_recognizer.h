#pragma once
// The platform's text recogniser and the drawing of warm-up samples.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "screenshot/image_decoder.h"

namespace velmora::native::screenshot {

enum class TextRecognizerError { failed };

// A reading and the recogniser's mean word confidence, 0 to 100.
struct ScoredLines {
  std::vector<std::string> lines;
  int mean_confidence = 0;
};

class TextRecognizer {
 public:
  virtual ~TextRecognizer() = default;
  // Whether the model of a recogniser language (such as "chi_sim") is installed.
  virtual bool has_language(const std::string& language) const = 0;
  // One string per recognised text line, in the recogniser's reading order,
  // with `languages` in order of preference (never empty). Blocking.
  virtual std::expected<std::vector<std::string>, TextRecognizerError> recognize_lines(
      const RgbImage& image, const std::vector<std::string>& languages) const = 0;
  // As recognize_lines with one language, with the confidence of the reading;
  // a recogniser that cannot tell answers 0. Blocking.
  virtual std::expected<ScoredLines, TextRecognizerError> recognize_scored(const RgbImage& image,
                                                                          const std::string& language) const {
    auto lines = recognize_lines(image, {language});
    if (!lines) return std::unexpected(lines.error());
    return ScoredLines{std::move(*lines), 0};
  }
  // The script most of the image's text is written in, by the recogniser's
  // name for it ("Latin", "Han", "Japanese", "Hangul", ...), or none when it
  // cannot tell. Blocking.
  virtual std::optional<std::string> detect_script(const RgbImage&) const { return std::nullopt; }
};

class SampleRenderer {
 public:
  virtual ~SampleRenderer() = default;
  // One line of black text on white, or none when drawing fails.
  virtual std::optional<RgbImage> render(const std::string& text) const = 0;
};

}  // namespace velmora::native::screenshot
