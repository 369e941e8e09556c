#pragma once
// The provider's discard of the finished recording: deletes its session folder
// and uninstalls it. Kept in its own file because the provider operation lands
// with the recording controls; until then the source beside this header is a
// stand-in.

#include <expected>
#include <string_view>

#include "recording/commands/completed_recording.h"
#include "recording/provider_error.h"

namespace velmora::recording::commands {

std::expected<void, RecordingProviderError> discard_session(const velmora::commands::AppState& state,
                                                            std::string_view session_id);

}  // namespace velmora::recording::commands
