#pragma once
// What the recording preflight asks before a start: the proposed file name,
// the free space, the input devices and the system-audio level.

#include <cstdint>
#include <string>

#include <asio/awaitable.hpp>

#include "bridge/parameters.h"
#include "bridge/result_encoding.h"
#include "recording/recording_state.h"

namespace velmora::recording::commands {

using velmora::recording::RecordingStatePtr;
template <class T>
using CommandResult = std::expected<T, velmora::bridge::CommandError>;

// A bare "<stem>.mp4" without a default save folder (no file is looked at),
// else the first free full path in that folder. Looks at the disk: not for the
// main thread.
CommandResult<std::string> default_recording_name(RecordingStatePtr state);

CommandResult<std::uint64_t> recording_available_bytes(RecordingStatePtr state);

asio::awaitable<CommandResult<core::json::Json>> recording_input_devices(RecordingStatePtr state);

// Refused at once, without a helper, while the input gate is taken or a
// recording is under way; holds the gate until it answers.
asio::awaitable<CommandResult<core::json::Json>> sample_recording_system_audio(RecordingStatePtr state,
                                                                               std::string display_id);

}  // namespace velmora::recording::commands
