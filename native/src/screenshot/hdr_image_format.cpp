/*
 * Turns an HDR output format into its lower-case word and back; both functions must spell the
 * words alike, or a word from raw_text could not be read again.
 */
#include "screenshot/hdr_image_format.h"

namespace velmora::native::screenshot {

std::optional<HdrImageFormat> hdr_image_format_from(std::string_view text) {
  if (text == "png") return HdrImageFormat::png;
  if (text == "jpeg") return HdrImageFormat::jpeg;
  if (text == "heic") return HdrImageFormat::heic;
  return std::nullopt;
}

std::string_view raw_text(HdrImageFormat format) {
  switch (format) {
    case HdrImageFormat::png: return "png";
    case HdrImageFormat::jpeg: return "jpeg";
    case HdrImageFormat::heic: return "heic";
  }
  return "";
}

}  // namespace velmora::native::screenshot
