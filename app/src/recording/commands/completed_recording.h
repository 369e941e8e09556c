#pragma once
// The finished recording that the result commands act on. The provider keeps it
// installed until the next start or a discard; every result command reads it
// through here and refuses any other session identifier.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "bridge/command_error.h"
#include "recording/recording_state.h"
#include "recording/types/capture.h"

namespace velmora::recording::commands {

using CommandError = velmora::bridge::CommandError;
template <class T>
using CommandResult = std::expected<T, CommandError>;

// A copy of the installed recording's capture when it has completed and is the
// session named (compared byte for byte).
CommandResult<types::RecordedVideoPayload> completed_recording_result(const velmora::recording::RecordingState& state,
                                                                      std::string_view session_id);

// Its share video, which must be an existing regular file (links followed).
CommandResult<std::string> completed_recording_path(const velmora::recording::RecordingState& state,
                                                    std::string_view session_id);

// Absolute, no ".." component, and a file name whose extension is "mp4" in any
// letter case.
CommandResult<void> validate_mp4_destination(const std::filesystem::path& destination);

}  // namespace velmora::recording::commands
