#pragma once
// The failures of the recording provider and their one conversion into the
// answer a page receives.

#include <string_view>

#include "bridge/command_error.h"

namespace velmora::recording {

enum class RecordingProviderError {
  unsupported,          // never reported on Linux; the page keeps a message for it
  busy,                 // a recording is already reserved or running
  session_unavailable,  // not the active session, recorder gone, or the provider's state is broken
  helper_unavailable,   // velmora-native could not be started or written to
  protocol,             // the helper broke the protocol, or timed out
  invalid_transition,   // not allowed in the current phase
  invalid_request,      // the caller's values are not acceptable
  persistence,          // any session folder error; its details are dropped
  nothing_recorded,     // an interrupted recording ended before its first picture reached the disk
};

// The name diagnostic lines use: "Unsupported", "Busy", ...
std::string_view name(RecordingProviderError error);

bridge::CommandError map_recording_error(RecordingProviderError error);

}  // namespace velmora::recording
