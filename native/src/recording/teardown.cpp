/*
 * Ends a recording session on two roads, cancel and failure, which both stop the stream and then
 * release the parts. The cancel road throws the active segment away, while the failure road
 * finalizes it and then picks the error to report. A cancel whose event cannot be written crosses
 * over to the failure road, by then with no active segment left. The session is the shared state:
 * an empty `active` tells later steps that there is nothing to finalize.
 */
#include "recording/teardown.h"

#include <filesystem>
#include <future>
#include <system_error>

#include "recording/recording_errors.h"

namespace velmora::native::recording {

namespace {

protocol::NativeServiceError window_closed() {
  return recording_error(protocol::NativeErrorCode::windowNotFound,
                         "The selected window closed during recording. Finalized segments were preserved.");
}

}  // namespace

SessionHealthMonitor::Session RecordingSession::health_session() {
  // The monitor gets a pointer to this session's events, so the session must outlive its use and
  // stay in place. Without a camera the frame time is an empty default.
  return SessionHealthMonitor::Session{
      .sources = monitored_sources(settings()),
      .camera = camera ? camera_frame_time(camera) : CameraFrameTime{},
      .session_directory = target.request.output_directory,
      .session_id = session_id(),
      .events = &events,
      .on_failure = failure_handler(),
  };
}

void cancel_segment(const ActiveRecordingSegment& segment, ScreenCaptureStream& stream) {
  (void)segment.writer->detach(stream);
  // The writer is detached first; a detach that fails is ignored and does not keep the cancel from
  // running.
  segment.writer->cancel();
}

protocol::NativeResult<void> stop_stream(RecordingScreenStream& stream) {
  std::promise<protocol::NativeResult<void>> stopped;
  auto result = stopped.get_future();
  // The callback refers to the local promise, so this function must block until the callback has
  // run. Do not call it on the thread that has to deliver that callback, or get() waits forever.
  stream.stop([&stopped](protocol::NativeResult<void> outcome) { stopped.set_value(std::move(outcome)); });
  return result.get();
}

protocol::NativeResult<void> cancel_session(RecordingSession& session) {
  if (session.badge) session.badge->close();
  if (session.active) {
    cancel_segment(*session.active, *session.stream);
    std::error_code ignored;
    // The error_code overload reports a failed delete instead of throwing, so the rest of the
    // cancel still runs. The path has to be read before the reset below.
    std::filesystem::remove(session.active->pending.path, ignored);
    session.active.reset();
  }
  (void)stop_stream(*session.stream);
  session.store->discard_all();
  if (!session.events.write(event::Cancelled{session.session_id()})) {
    return std::unexpected(unwind_after_failure(
        session, protocol::NativeFailure{protocol::UnexpectedError{"the cancelled line cannot be written"}}, false));
  }
  release_session_resources(session);
  return {};
}

protocol::NativeFailure unwind_after_failure(RecordingSession& session, protocol::NativeFailure error, bool refine) {
  session.health->stop();
  if (session.interactions) session.interactions->pause_segment();
  if (session.badge) session.badge->close();
  if (session.bubble) session.bubble->pause_segment();
  if (session.active) {
    const ActiveRecordingSegment segment = std::move(*session.active);
    // Emptied before finalize() runs, so the session no longer shows a segment that is being
    // closed.
    session.active.reset();
    auto finalized = finalize(segment, *session.store, session.events, *session.parts.samples,
                              FinalizeOptions{session.stream.get(), session.accumulated_ms, false, false});
    if (finalized) {
      // finalize() got the total before this segment, the bubble gets the total after it: 4000 ms
      // plus a segment of 1500 ms finishes at 5500.
      session.accumulated_ms += finalized->duration_ms;
      if (session.bubble) (void)session.bubble->finish(session.accumulated_ms);
    }
  }
  // A stream that already stopped on its own refuses the stop; that changes
  // nothing about what is reported.
  (void)stop_stream(*session.stream);
  // Must come before the release, because refine_failure() asks the microphone, camera and health
  // monitor for their state and the release stops them.
  protocol::NativeFailure reported = refine ? refine_failure(session, std::move(error)) : std::move(error);
  release_session_resources(session);
  return reported;
}

protocol::NativeFailure refine_failure(const RecordingSession& session, protocol::NativeFailure kept) {
  if (auto health = session.health->terminal_error()) return protocol::NativeFailure{*health};
  if (session.microphone && session.microphone->failed_unexpectedly())
    return protocol::NativeFailure{microphone_unavailable()};
  if (session.camera && session.camera->failed_unexpectedly()) return protocol::NativeFailure{camera_unavailable()};
  // Only a destroyed target counts as a closed window: a lost X connection or
  // a failed audio monitor is a failed recording like any other.
  if (session.target.window && session.stop_delegate &&
      session.stop_delegate->stop_reason() == ScreenStreamStopReason::window_closed)
    return protocol::NativeFailure{window_closed()};
  return kept;
}

// The pointers are kept, so the badge is closed and the monitor stopped a second time after an
// unwind; both calls have to bear repetition.
void release_session_resources(RecordingSession& session) {
  if (session.interactions) session.interactions->stop();
  if (session.badge) session.badge->close();
  if (session.bubble) session.bubble->close();
  if (session.camera) session.camera->stop();
  if (session.microphone) session.microphone->stop();
  if (session.health) session.health->stop();
}

}  // namespace velmora::native::recording
