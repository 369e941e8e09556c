#pragma once
// Commands that pause, resume, stop and cancel the active recording, and set
// or remove its markers and retakes. Each body is the provider's operation;
// every provider error is answered through map_recording_error. They write the
// session folder, so the bridge runs them off the main thread.

#include <optional>
#include <string>

#include "bridge/module_documents.h"
#include "bridge/parameters.h"
#include "bridge/result_encoding.h"
#include "recording/protocol/event_line.h"
#include "recording/provider_error.h"
#include "recording/recording_state.h"
#include "recording/types/snapshot.h"

namespace velmora::recording::commands {

using velmora::recording::RecordingStatePtr;
using velmora::bridge::Unit;
template <class T>
using CommandResult = std::expected<T, velmora::bridge::CommandError>;

CommandResult<core::json::Json> pause_recording(RecordingStatePtr state, std::string session_id);
CommandResult<core::json::Json> resume_recording(RecordingStatePtr state, std::string session_id);
CommandResult<core::json::Json> cancel_recording(RecordingStatePtr state, std::string session_id);
// After an accepted stop, one resource sample of this process (whatever it reads).
CommandResult<core::json::Json> stop_recording(RecordingStatePtr state, std::string session_id);

// The same control sent to whichever session is recording: the tray and the
// global shortcuts name no session. session_unavailable without a recorder.
std::expected<types::RecordingSnapshot, RecordingProviderError> control_live_recording(
    const RecordingStatePtr& state, protocol::RecordingControlAction action, types::RecordingPhase entered);

CommandResult<core::json::Json> mark_recording(RecordingStatePtr state, std::string session_id,
                                               velmora::bridge::RecordingMarkerKind kind,
                                               std::optional<std::string> label);
CommandResult<core::json::Json> recording_markers(RecordingStatePtr state, std::string session_id);
CommandResult<Unit> remove_recording_marker(RecordingStatePtr state, std::string session_id, std::string marker_id);
CommandResult<core::json::Json> recording_rejected_ranges(RecordingStatePtr state, std::string session_id);
CommandResult<core::json::Json> prepare_recording_retake(RecordingStatePtr state, std::string session_id);
CommandResult<core::json::Json> undo_recording_retake(RecordingStatePtr state, std::string session_id,
                                                      std::string range_id);
CommandResult<Unit> discard_recoverable_recording(RecordingStatePtr state, std::string session_id);

}  // namespace velmora::recording::commands
