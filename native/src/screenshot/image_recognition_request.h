#pragma once
// The request of recognize-text and recognize-qr.

#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"

namespace velmora::native::screenshot {

struct ImageRecognitionRequest {
  std::int64_t schema_version = 1;
  std::string session_id;
  std::string source_path;
  // The language the text is in ("en", "fr", "es", "ja", "zh-Hans",
  // "zh-Hant"); none: found from the text's script.
  std::optional<std::string> language{};

  static core::json::Result<ImageRecognitionRequest> from_json(const core::json::Json& value, std::string_view path);
};

}  // namespace velmora::native::screenshot
