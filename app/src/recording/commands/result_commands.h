#pragma once
// The commands on a finished recording: save it to an MP4 file, put it on the
// clipboard, offer it to the share chooser, archive it into the history and
// discard it. Bodies in the bridge's parameter order.
//
// Threads: save, discard and archive copy or delete files and run on the
// blocking pool; copy and share are tasks whose desktop step runs on the main
// thread through the file actions layer.

#include <filesystem>
#include <string>

#include <asio/awaitable.hpp>

#include "bridge/parameters.h"
#include "recording/commands/completed_recording.h"
#include "recording/recording_state.h"

namespace velmora::recording::commands {

using velmora::bridge::AppHandle;
using velmora::recording::RecordingStatePtr;
using velmora::bridge::CallingWindow;

CommandResult<void> save_recording(RecordingStatePtr state, std::string session_id, std::filesystem::path destination);
asio::awaitable<CommandResult<void>> copy_recording_file(AppHandle app, RecordingStatePtr state, std::string session_id);
// The chooser stays above the calling window.
asio::awaitable<CommandResult<void>> share_recording_file(AppHandle app, CallingWindow window, RecordingStatePtr state,
                                                          std::string session_id);
CommandResult<void> discard_recording_command(AppHandle app, RecordingStatePtr state, std::string session_id);
CommandResult<void> ensure_recording_history_command(AppHandle app, RecordingStatePtr state, std::string session_id);

}  // namespace velmora::recording::commands
