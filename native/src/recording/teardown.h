#pragma once
// How a recording session gives back what it holds: the cancel road, the
// unwind after a failure, the choice of the reported error and the final
// release, in one fixed order on every ending.

#include "protocol/native_failure.h"
#include "recording/recording_session.h"

namespace velmora::native::recording {

// Detaches the writer of the active segment and abandons its file. Never fails.
void cancel_segment(const ActiveRecordingSegment& segment, ScreenCaptureStream& stream);

// Stops the stream and waits for it; fails when it was not running.
protocol::NativeResult<void> stop_stream(RecordingScreenStream& stream);

// The cancel command from the shortcut badge on: abandons the active segment,
// stops the stream, deletes what was recorded and writes `cancelled`. A lost
// `cancelled` line ends the session as failed, with nothing left to delete.
protocol::NativeResult<void> cancel_session(RecordingSession& session);

// Saves the active segment as a pause would, stops the stream, chooses the
// error to report and releases everything. Deletes nothing. Returns the error
// the session ends with. `refine` is false on the cancel road: its recording
// is already gone, so no message may say that segments were preserved.
protocol::NativeFailure unwind_after_failure(RecordingSession& session, protocol::NativeFailure error, bool refine = true);

// The reason another part recorded replaces `kept`: the health monitor, then
// the microphone, then the camera, then a closed recorded window.
protocol::NativeFailure refine_failure(const RecordingSession& session, protocol::NativeFailure kept);

// Stops the interaction recorder, closes the badge then the bubble, stops the
// camera, the microphone and the health monitor: each only if it exists. Also
// the teardown of a start-up that failed before capture began.
void release_session_resources(RecordingSession& session);

}  // namespace velmora::native::recording
