#pragma once
// Reply payloads of the helper commands that capture sessions and capture tools
// run: `prepare-capture`, `recognize-text`, `translate-text` and `recognize-qr`.
// Each brings its reader and the check that runs after the envelope checks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "platform/types.h"

namespace velmora::platform::capture_payloads {

using core::json::Json;
using core::json::Result;
using types::Validation;

struct PreparedDisplay {
  std::string display_id{};
  types::CapturedImagePayload image{};

  static Result<PreparedDisplay> from_json(const Json& value, std::string_view path);
  bool operator==(const PreparedDisplay&) const = default;
};

// The reply of `prepare-capture`: the listing and one frozen image per display,
// in the listing's display order.
struct PreparedPayload {
  types::CaptureContextPayload context{};
  std::vector<PreparedDisplay> captures{};
  double discovery_ms = 0;
  double capture_ms = 0;

  static Result<PreparedPayload> from_json(const Json& value, std::string_view path);
  bool operator==(const PreparedPayload&) const = default;
  Validation validate() const;
};

// The reply of `recognize-text`. Members it does not define are refused.
struct TextPayload {
  std::string text{};

  static Result<TextPayload> from_json(const Json& value, std::string_view path);
  bool operator==(const TextPayload&) const = default;
  Validation validate() const;
};

enum class TranslationStatus { translated, same_language, language_required, unsupported_language, unsupported_system, failed };

// The reply of `translate-text`. Members it does not define are refused.
struct TranslationPayload {
  TranslationStatus status = TranslationStatus::failed;
  std::optional<std::string> text{};

  static Result<TranslationPayload> from_json(const Json& value, std::string_view path);
  bool operator==(const TranslationPayload&) const = default;
  Validation validate() const;
};

// The reply of `recognize-qr`. Members it does not define are refused.
struct QrPayload {
  std::vector<std::string> values{};

  static Result<QrPayload> from_json(const Json& value, std::string_view path);
  bool operator==(const QrPayload&) const = default;
  Validation validate() const;
};

}  // namespace velmora::platform::capture_payloads

namespace velmora::platform::types {
template <>
struct EnumWords<capture_payloads::TranslationStatus> {
  static constexpr std::array<std::string_view, 6> words{"translated",          "sameLanguage",
                                                         "languageRequired",    "unsupportedLanguage",
                                                         "unsupportedSystem",   "failed"};
};
}  // namespace velmora::platform::types
