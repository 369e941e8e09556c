#pragma once
// Helper-backed work reports CaptureProviderError; pages receive CommandError.
// The conversion table lives with the provider; this turns its parts into the
// bridge's record.

#include "bridge/command_error.h"
#include "platform/desktop.h"

namespace velmora::platform {

bridge::CommandError provider_command_error(const platform::desktop::CaptureProviderError& error);

// The public code of a code word; `internal` for a word the bridge does not know.
bridge::PublicErrorCode public_code_of(std::string_view word);

}  // namespace velmora::platform
