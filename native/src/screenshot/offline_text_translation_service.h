#pragma once
// Offline translation over the system's installed pairs. Every outcome is a
// status word of the payload; this is the one place that decides which.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "screenshot/text_translation_service.h"
#include "screenshot/translation_engine.h"

namespace velmora::native::screenshot {

inline constexpr std::size_t kMaxTranslatedTextBytes = 262'144;

// Equal language codes; for Chinese the script is part of the language, so
// zh-Hant and zh-Hans differ (and a bare "zh" is the simplified script).
bool same_translation_language(std::string_view a, std::string_view b);

// The mode that translates `source` into `target`, when the system has one.
std::optional<std::string_view> translation_mode(std::string_view source, std::string_view target);

class OfflineTextTranslationService final : public TextTranslationService {
 public:
  OfflineTextTranslationService(std::shared_ptr<const TranslationEngine> engine,
                                std::shared_ptr<const LanguageDetector> detector)
      : engine_(std::move(engine)), detector_(std::move(detector)) {}

  protocol::NativeResult<core::json::Json> translate(const TranslationRequest& request) const override;

 private:
  std::shared_ptr<const TranslationEngine> engine_;
  std::shared_ptr<const LanguageDetector> detector_;
};

}  // namespace velmora::native::screenshot
