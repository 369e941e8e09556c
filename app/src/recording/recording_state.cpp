/*
 * Answers from the live provider and the installed windows whether a recording is running and
 * whether its editor could be focused.
 */
#include "recording/recording_state.h"

#include "recording/windows/installed_windows.h"

namespace velmora::recording {

bool RecordingState::recording_in_progress() const {
  auto status = recording_provider.status();
  // A status that fails and one that holds no phase both count as no recording.
  if (!status || !*status) return false;
  using enum types::RecordingPhase;
  types::RecordingPhase phase = **status;
  return phase != idle && phase != completed && phase != failed;
}

std::expected<bool, bridge::CommandError> RecordingState::focus_recording_editor(std::string_view session_id) const {
  auto installed = windows::recording_windows_of(*this);
  // Missing windows are a plain "not focused"; only a failed focus attempt becomes an error.
  if (!installed) return false;
  auto focused = installed->focus_completed_video_editor(std::string(session_id));
  if (!focused) return std::unexpected(windows::to_command_error(focused.error()));
  return *focused;
}

}  // namespace velmora::recording
