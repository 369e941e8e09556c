#pragma once
// The recording's part of the application's state (bridge/bridge_state.h): the
// live recording's provider and the video editor's slot. It answers the two
// questions that capture and history ask of the recording.

#include <expected>
#include <memory>
#include <string_view>

#include "bridge/command_error.h"
#include "history/history_state.h"
#include "recording/pending_stores.h"

namespace velmora::recording {

struct RecordingState : history::HistoryState {
  RecordingProvider recording_provider;
  VideoEditorService video_editor;

  // Any phase but idle, completed and failed.
  bool recording_in_progress() const override;
  // Focuses the quick editor that shows the recording `session_id`, when the
  // recording windows are installed and one does.
  std::expected<bool, bridge::CommandError> focus_recording_editor(std::string_view session_id) const override;
};

using RecordingStatePtr = std::shared_ptr<RecordingState>;

}  // namespace velmora::recording
