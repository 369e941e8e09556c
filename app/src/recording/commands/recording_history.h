#pragma once
// The finished recording in the local history: archiving it (also called by
// the shell's listener for completed recordings and the close guard of the
// recording-control window) and discarding it with its history rows.
//
// Blocking: writes the history database and deletes folders; call it off the
// GTK main thread.

#include <functional>
#include <string_view>

#include "recording/commands/completed_recording.h"
#include "recording/provider_error.h"

namespace velmora::recording::commands {

// Records the recording (share video, program duration, the first screen
// track's size, session id) and announces "history-updated"; on failure
// announces "history-write-failed" and then "recording-history-write-failed"
// with the session id. Repeatable: the row of the same recording is replaced.
CommandResult<void> archive_completed_recording_history(const velmora::recording::RecordingState& state,
                                                        const types::RecordedVideoPayload& payload);

CommandResult<void> ensure_recording_history(const velmora::recording::RecordingState& state, std::string_view session_id);

using SessionDiscard =
    std::function<std::expected<void, RecordingProviderError>(const velmora::recording::RecordingState&, std::string_view)>;

// Discards the session through `discard` and deletes its history rows. When the
// provider no longer has it (SessionUnavailable, Persistence) but the history
// says its media is gone, the rows are still deleted.
CommandResult<void> discard_recording(const velmora::recording::RecordingState& state, std::string_view session_id,
                                      const SessionDiscard& discard);

}  // namespace velmora::recording::commands
