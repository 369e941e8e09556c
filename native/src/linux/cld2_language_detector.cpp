#include "linux/cld2_language_detector.h"

#include <climits>

#include <cld2/public/compact_lang_det.h>

namespace velmora::native::linux_platform {

std::optional<std::string> Cld2LanguageDetector::detect(const std::string& text) const {
  if (text.size() > INT_MAX) return std::nullopt;
  bool reliable = false;
  // The text came through the JSON reader, so it is valid UTF-8 as CLD2 requires.
  const CLD2::Language language = CLD2::DetectLanguage(text.data(), static_cast<int>(text.size()), true, &reliable);
  if (!reliable || language == CLD2::UNKNOWN_LANGUAGE) return std::nullopt;
  const char* code = CLD2::LanguageCode(language);
  if (!code || !*code) return std::nullopt;
  return std::string(code);
}

}  // namespace velmora::native::linux_platform
