#pragma once
// The stop road of a session: the last segment finalized, the segments joined
// into the track files and the share video, those checked, the interaction
// file finished and the `completed` event written with the recording's clock,
// tracks and deliverable. The screen stream stops in the background and is
// waited for only after `completed`.
//
// A failure leaves through the caller's failure unwind: every merge still
// running is cancelled and awaited first, a merge never leaves a half-written
// file under a final name, and no finalized segment is removed.
//
// The order: `stopping` after the badge and the clock check; the segment
// writer detached, the stream stopped on a thread of its own, the last segment
// finalized like a pause, the bubble's finish(total); the five joins
// (stop_children: screen.mp4, camera.mp4, system-audio.m4a, microphone.m4a,
// recording.mp4) on threads, awaited in order, one cancel flag raised on the
// first failure and read by each merge's AvMergeMedia through the demuxers'
// AVIOInterruptCB and between packets; the three file validations in
// parallel, then the two sound checks against the screen's validated duration
// and the share-video match; the track list, the interaction file's finish()
// and `completed`; then the recording-stop-summary and
// recording-stream-stop-summary lines on standard error (stop_diagnostics).

#include <cstdint>

#include "cli/native_failure.h"
#include "recording/recording_session.h"

namespace velmora::native::recording {

// Called with the health monitor stopped, the interaction recorder paused and
// the camera bubble closed; `stop_requested_ns` is the uptime clock when the
// stop line was taken up.
cli::NativeResult<void> stop_recording(RecordingSession& session, std::uint64_t stop_requested_ns);

// Stops the stream and waits for it; the milliseconds it took.
cli::NativeResult<std::uint64_t> stop_capture(RecordingScreenStream& stream);

}  // namespace velmora::native::recording
