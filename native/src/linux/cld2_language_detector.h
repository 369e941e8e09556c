#pragma once
// Language detection with CLD2 (Compact Language Detector 2).

#include "screenshot/translation_engine.h"

namespace velmora::native::linux_platform {

// The tag of a reliable detection; "zh" for simplified and "zh-Hant" for
// traditional Chinese, as CLD2 names them.
class Cld2LanguageDetector final : public screenshot::LanguageDetector {
 public:
  std::optional<std::string> detect(const std::string& text) const override;
};

}  // namespace velmora::native::linux_platform
