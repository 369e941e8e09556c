#pragma once
// Offline translation of recognised text. Failures are expressed in the payload status.

#include "protocol/native_failure.h"
#include "screenshot/translation_request.h"

namespace velmora::native::screenshot {

class TextTranslationService {
 public:
  virtual ~TextTranslationService() = default;
  // The TranslationPayload {status, text}.
  virtual protocol::NativeResult<core::json::Json> translate(const TranslationRequest& request) const = 0;
};

}  // namespace velmora::native::screenshot
