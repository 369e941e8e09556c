#pragma once
// The recovery of an interrupted recording to an MP4 file the user chose: the
// share video is rebuilt in the session folder, stored as its completed
// state, copied to the destination, and the session stops being offered for
// recovery. Nothing is added to the history and no event is emitted.
//
// Threads: an async task; the folder work and the copy run on `blocking`.

#include <filesystem>
#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "bridge/parameters.h"
#include "bridge/result_encoding.h"
#include "recording/commands/completed_recording.h"
#include "recording/recording_state.h"

namespace velmora::recording::commands {

asio::awaitable<CommandResult<velmora::bridge::Unit>> recover_recording(velmora::recording::RecordingStatePtr state,
                                                                          asio::any_io_executor blocking,
                                                                          std::string session_id,
                                                                          std::filesystem::path destination);

}  // namespace velmora::recording::commands
