#pragma once
// The provider's discard of the finished recording, for the commands that only
// hold the application state: deletes its session folder and uninstalls it.

#include <expected>
#include <string_view>

#include "recording/commands/completed_recording.h"
#include "recording/provider_error.h"

namespace velmora::recording::commands {

// `session_unavailable` while no recording provider is installed.
std::expected<void, RecordingProviderError> discard_session(const velmora::recording::RecordingState& state,
                                                            std::string_view session_id);

}  // namespace velmora::recording::commands
