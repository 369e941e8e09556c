#pragma once
// The failure of the three translation commands. Pages read it as a bare word,
// not as a CommandError, because the translation panel maps each word to its
// own inline hint.

#include <array>
#include <string_view>

#include "core/json.h"

namespace velmora::bridge {

struct TranslationError {
  enum Value { invalid_session, too_long, invalid_language, busy, failed, cancelled } value;
  static constexpr std::array<std::string_view, 6> kWords = {"invalidSession",  "tooLong", "invalidLanguage",
                                                             "busy",            "failed",  "cancelled"};
  bool operator==(const TranslationError&) const = default;
};

inline core::json::Json rejection_value(const TranslationError& error) {
  return std::string(TranslationError::kWords[static_cast<std::size_t>(error.value)]);
}

}  // namespace velmora::bridge
