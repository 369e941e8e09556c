/*
 * Drives a session from its control lines: each is decoded, its command runs to completion, and
 * the outcome decides whether to read on, return or unwind. Pause finalizes the active segment and
 * adds its duration to accumulated_ms, which is where resume starts the next segment. Whether
 * session.active is set tells recording from paused. Pause, resume and cancel set session.stage
 * before their work, so a failure leaves the stage it happened in.
 */
#include "recording/control_loop.h"

#include <chrono>
#include <string>

#include "core/try.h"
#include "recording/recording_control.h"
#include "recording/recording_errors.h"
#include "recording/recording_stop.h"
#include "recording/teardown.h"

namespace velmora::native::recording {

namespace {

using Stage = RecordingFailureStage;

// Builds only the error; std::unexpected, always written in full here, turns it into a failed
// result.
protocol::NativeFailure unexpected(std::string detail) { return protocol::NativeFailure{protocol::UnexpectedError{std::move(detail)}}; }

// The line carries accumulated_ms as it stands, so pause() must add the segment's duration before
// it writes `paused`.
protocol::NativeResult<void> write_state(RecordingSession& session, RecordingPhase phase) {
  if (!session.events.write(event::StateChanged{session.session_id(), phase, session.accumulated_ms}))
    return std::unexpected(unexpected("the stateChanged line cannot be written"));
  return {};
}

// Monotonic, so setting the wall clock does not shift the moment of a stop request.
std::uint64_t uptime_ns() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// What a command left the loop with.
enum class Next { read, ended };

protocol::NativeResult<Next> pause(RecordingSession& session) {
  session.stage = Stage::pauseFinalize;
  if (session.interactions) session.interactions->pause_segment();
  if (session.bubble) session.bubble->pause_segment();
  // A repeated pause has no segment to finalize and only confirms the state.
  if (!session.active) {
    VELMORA_TRY_VOID(write_state(session, RecordingPhase::paused));
    return Next::read;
  }
  VELMORA_TRY_VOID(write_state(session, RecordingPhase::pausing));
  const ActiveRecordingSegment segment = std::move(*session.active);
  // Moving the value out leaves the optional engaged; without the reset the session would still
  // seem to be recording, with a moved-from segment.
  session.active.reset();
  const auto finalized = VELMORA_TRY(finalize(segment, *session.store, session.events, *session.parts.samples,
                                              FinalizeOptions{session.stream.get(), session.accumulated_ms}));
  // finalize() got the sum before this segment, the bubble and the `paused` line get the one after
  // it: 4000 ms and a segment of 2500 give 6500.
  session.accumulated_ms += finalized.duration_ms;
  if (session.bubble) VELMORA_TRY_VOID(session.bubble->finish(session.accumulated_ms));
  VELMORA_TRY_VOID(write_state(session, RecordingPhase::paused));
  return Next::read;
}

protocol::NativeResult<Next> resume(RecordingSession& session) {
  session.stage = Stage::resumeStart;
  if (session.active) {
    VELMORA_TRY_VOID(write_state(session, RecordingPhase::recording));
    return Next::read;
  }
  VELMORA_TRY_VOID(write_state(session, RecordingPhase::resuming));
  // Stored in the session before it is attached, so the unwind can find the segment if a later
  // step fails.
  session.active = VELMORA_TRY(make_segment(*session.store, segment_expectations(session.settings()), session.make_writer));
  const auto& writer = session.active->writer;
  VELMORA_TRY_VOID(writer->attach(*session.stream));
  // Only the segment's signals report a stall; the writer itself runs on
  // until the unwind finalizes what it wrote.
  VELMORA_TRY_VOID(writer->wait_until_started(session.parts.first_frame_timeout));
  // The loop stopped the health watch before this command; it starts again only once the writer
  // has started.
  session.health->start(session.health_session());
  const auto epoch = writer->epoch_host_time_nanoseconds();
  // The bubble needs an epoch to start its segment, while the interactions are handed the optional
  // even when it is empty.
  if (session.bubble && epoch) session.bubble->start_segment(session.accumulated_ms, *epoch);
  if (session.interactions) session.interactions->start_segment(session.accumulated_ms, epoch);
  VELMORA_TRY_VOID(write_state(session, RecordingPhase::recording));
  return Next::read;
}

protocol::NativeResult<Next> stop(RecordingSession& session) {
  // Taken first, so closing the overlays does not delay the recorded moment of the request.
  const std::uint64_t requested = uptime_ns();
  if (session.interactions) session.interactions->pause_segment();
  if (session.bubble) {
    session.bubble->pause_segment();
    session.bubble->close();
  }
  VELMORA_TRY_VOID(stop_recording(session, requested));
  return Next::ended;
}

protocol::NativeFailure protocol_failure(RecordingProtocolError error) { return unexpected(std::string(message(error))); }

}  // namespace

protocol::NativeResult<void> run_control_loop(RecordingSession& session, ControlLineReader& input) {
  for (;;) {
    auto line = input.next();
    protocol::NativeResult<Next> outcome = Next::read;
    if (!line) {
      outcome = std::unexpected(line.error() == ControlReadError::lineTooLarge
                                    ? protocol_failure(RecordingProtocolError::lineTooLarge)
                                    : unexpected("the control input cannot be read"));
    } else if (!*line) {
      // The input ended or was woken without a stop or cancel command, which counts as a failed
      // recording.
      session.stage = Stage::unexpectedStreamStop;
      outcome = std::unexpected(protocol::NativeFailure{recording_failed()});
    } else if (auto command = RecordingControlCommand::decode_line(**line, session.session_id()); !command) {
      outcome = std::unexpected(protocol_failure(command.error()));
    } else if (command->command == RecordingControlAction::resume && session.active) {
      // Handled before the health watch is stopped, because resume() returns early while a segment
      // is active and would not start it again.
      outcome = resume(session);
    } else {
      session.health->stop();
      switch (command->command) {
        case RecordingControlAction::pause: outcome = pause(session); break;
        case RecordingControlAction::resume: outcome = resume(session); break;
        case RecordingControlAction::stop: outcome = stop(session); break;
        case RecordingControlAction::cancel: {
          session.stage = Stage::cancel;
          if (session.interactions) session.interactions->pause_segment();
          // The cancel road unwinds its own failure: its recording is gone by then.
          return cancel_session(session);
        }
      }
    }
    // A malformed line ends the session just as a failed command does.
    if (!outcome) return std::unexpected(unwind_after_failure(session, std::move(outcome.error())));
    if (*outcome == Next::ended) return {};
  }
}

}  // namespace velmora::native::recording
