#pragma once
// The stop road of a session: finalising the last segment, the merges and
// the `completed` event. Until that road is built, a stop ends the session as
// a failed recording through the failure unwind, which finalizes the active
// segment and keeps every segment for recovery.

#include <cstdint>

#include "cli/native_failure.h"
#include "recording/recording_session.h"

namespace velmora::native::recording {

// Called with the health monitor stopped, the interaction recorder paused and
// the camera bubble closed. An error is unwound by the caller.
cli::NativeResult<void> stop_recording(RecordingSession& session, std::uint64_t stop_requested_ns);

}  // namespace velmora::native::recording
