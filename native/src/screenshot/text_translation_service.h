#pragma once
// Offline translation of recognised text. Failures are expressed in the payload status.

#include "cli/native_failure.h"
#include "screenshot/translation_request.h"

namespace velmora::native::screenshot {

class TextTranslationService {
 public:
  virtual ~TextTranslationService() = default;
  // The TranslationPayload {status, text}.
  virtual cli::NativeResult<core::json::Json> translate(const TranslationRequest& request) const = 0;
};

class UnavailableTextTranslationService final : public TextTranslationService {
 public:
  cli::NativeResult<core::json::Json> translate(const TranslationRequest&) const override {
    return cli::unavailable<core::json::Json>();
  }
};

}  // namespace velmora::native::screenshot
