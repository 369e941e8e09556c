#pragma once
// The translate-text request: one frame on standard input, a 4-byte big-endian
// length of 1 to 524,288 and then exactly that many bytes of JSON. Nothing after
// the frame is read.

#include <cstdint>
#include <string>

#include "core/json.h"
#include "protocol/native_failure.h"

namespace velmora::native::screenshot {

inline constexpr std::uint32_t kMaxTranslationFrameBytes = 524'288;
inline constexpr std::size_t kMaxTranslationTextBytes = 65'536;

struct TranslationRequest {
  std::int64_t schema_version = 1;
  std::string text;
  std::string source_language;  // "auto" or a supported tag
  std::string target_language;

  static core::json::Result<TranslationRequest> from_json(const core::json::Json& value, std::string_view path);
};

// A refused request has no reply row of its own: every refusal, a short frame
// included, answers internalError.
enum class TextTranslationInputError { invalid };

// The request rules: schema 1, text that is not only white space (Unicode
// White_Space) and at most 65,536 bytes untrimmed, a supported source or "auto",
// a supported target. The service checks again before it translates.
bool validate_translation_request(const TranslationRequest& request);

// Decodes and checks one frame body.
protocol::NativeResult<TranslationRequest> decode_translation_request(std::string_view body);

// Reads one frame from `fd` and decodes it. Blocking.
protocol::NativeResult<TranslationRequest> read_translation_request(int fd);

}  // namespace velmora::native::screenshot
