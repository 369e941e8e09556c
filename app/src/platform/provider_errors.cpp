/*
 * Turns a provider error into the bridge's CommandError by matching its code word against the
 * public codes.
 */
#include "platform/provider_errors.h"

namespace velmora::platform {

using bridge::PublicErrorCode;

PublicErrorCode public_code_of(std::string_view word) {
  // Relies on the codes being numbered from 0 without gaps.
  for (int i = 0; i < bridge::kPublicErrorCodeCount; ++i) {
    auto code = static_cast<PublicErrorCode>(i);
    if (bridge::word(code) == word) return code;
  }
  return PublicErrorCode::internal;
}

bridge::CommandError provider_command_error(const platform::desktop::CaptureProviderError& error) {
  auto parts = platform::desktop::to_command_error(error);
  return bridge::CommandError(public_code_of(parts.code), std::move(parts.message), parts.recoverable);
}

}  // namespace velmora::platform
