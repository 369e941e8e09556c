#pragma once
// The failures of the recording provider and their one conversion into the
// answer a page receives.

#include "commands/command_error.h"

namespace velmora::recording {

enum class RecordingProviderError {
  helper_unavailable,  // velmora-native could not be created or started
  protocol,            // time-out, or no valid reply
  unsupported,
  busy,
  persistence,
  state_unavailable,   // the provider's own state is broken
  invalid_action,
};

commands::CommandError map_recording_error(RecordingProviderError error);

}  // namespace velmora::recording
