/*
 * Turns a capture provider's failure into a command error, keeping its message and looking its
 * code up by word.
 */
#include "capture_results/provider_errors.h"

namespace velmora::capture_results {

using commands::PublicErrorCode;

PublicErrorCode public_code_of(std::string_view word) {
  // The cast relies on codes numbered from 0 without gaps; an unmatched word ends as internal.
  for (int i = 0; i < commands::kPublicErrorCodeCount; ++i) {
    auto code = static_cast<PublicErrorCode>(i);
    if (commands::word(code) == word) return code;
  }
  return PublicErrorCode::internal;
}

commands::CommandError provider_command_error(const platform::desktop::CaptureProviderError& error) {
  auto parts = platform::desktop::to_command_error(error);
  return commands::CommandError(public_code_of(parts.code), std::move(parts.message), parts.recoverable);
}

}  // namespace velmora::capture_results
