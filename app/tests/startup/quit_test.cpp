// Quitting while a recording runs: the recorder is told to stop and the exit
// waits for a terminal phase, or for the deadline when none comes.

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <vector>

#include "startup/quit.h"

namespace velmora::startup {
namespace {

using recording::types::RecordingPhase;
using Status = recording::RecordingProvider::Status;

TEST(Quit, RecordingActiveIsEveryPhaseButIdleCompletedAndFailed) {
  // The phases in between count as active as well, cancelling included: the recorder is still at
  // work in them, so the exit has to wait.
  const std::vector<std::pair<RecordingPhase, bool>> phases = {
      {RecordingPhase::idle, false},      {RecordingPhase::starting, true},  {RecordingPhase::recording, true},
      {RecordingPhase::pausing, true},    {RecordingPhase::paused, true},    {RecordingPhase::resuming, true},
      {RecordingPhase::stopping, true},   {RecordingPhase::completed, false}, {RecordingPhase::cancelling, true},
      {RecordingPhase::failed, false},
  };
  for (const auto& [phase, active] : phases) {
    SCOPED_TRACE(static_cast<int>(phase));
    EXPECT_EQ(recording_active(Status(std::optional(phase))), active);
  }
  // No phase at all, or a status that could not be read, counts as no recording, so a recorder
  // that cannot answer does not hold up the exit.
  EXPECT_FALSE(recording_active(Status(std::optional<RecordingPhase>{})));
  EXPECT_FALSE(recording_active(Status(std::unexpected(recording::RecordingProviderError{}))));
}

// A recorder whose phases follow a script: each status read takes the next one
// (the last repeats); stop is accepted from `accept_stop_at` reads on.
struct ScriptedRecorder {
  // Must hold at least one phase, since control() uses size() - 1 as the last index and an empty
  // list would make that wrap round.
  std::vector<RecordingPhase> phases;
  // Shared by both callbacks: reading the status advances it, and a stop request compares it with
  // `accept_stop_at`.
  std::size_t reads = 0;
  std::size_t accept_stop_at = 0;
  int stop_requests = 0;
  int accepted_stops = 0;

  // The callbacks keep a pointer to this recorder, so it has to stay in place for as long as the
  // quit is under way.
  RecordingControl control() {
    return RecordingControl{[this]() -> Status {
                              RecordingPhase phase = phases[std::min(reads, phases.size() - 1)];
                              ++reads;
                              return std::optional(phase);
                            },
                            [this] {
                              ++stop_requests;
                              bool accepted = reads >= accept_stop_at;
                              accepted_stops += accepted ? 1 : 0;
                              return accepted;
                            }};
  }
};

// The io_context is never run here, so the exit must have been called directly within
// quit_after_recording and not posted for later.
TEST(Quit, WithoutARecordingTheExitIsImmediate) {
  asio::io_context io;
  ScriptedRecorder recorder{{RecordingPhase::completed}};
  int exits = 0;
  quit_after_recording(recorder.control(), io.get_executor(), [&] { ++exits; });
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(recorder.stop_requests, 0);
}

TEST(Quit, AnActiveRecordingIsStoppedOnceAndTheExitWaitsForItsEnd) {
  asio::io_context io;
  // The first phase is active and leads to the stop; two reads of "stopping" follow before the
  // end, and neither may cause a second request.
  ScriptedRecorder recorder{{RecordingPhase::paused, RecordingPhase::stopping, RecordingPhase::stopping,
                             RecordingPhase::completed}};
  int exits = 0;
  // The first time is the deadline and the second the pause between two reads. With an hour the
  // deadline cannot be what ends the wait, and with no pause the test takes no time.
  quit_after_recording(recorder.control(), io.get_executor(), [&] { ++exits; },
                       QuitTiming{std::chrono::hours(1), std::chrono::milliseconds(0)});
  // Nothing may exit before the loop runs, because the recording is still active at this point.
  EXPECT_EQ(exits, 0);
  io.run();
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(recorder.accepted_stops, 1);
  EXPECT_EQ(recorder.stop_requests, 1);
}

TEST(Quit, AStopRefusedInATransitionalPhaseIsAskedAgain) {
  asio::io_context io;
  // Stops are refused until four phases have been read. The first three reads give "starting"; the
  // fourth gives "recording" and brings the count to 4, so a stop asked after it is accepted. The
  // script then ends in "failed", which must release the exit just as "completed" does.
  ScriptedRecorder recorder{{RecordingPhase::starting, RecordingPhase::starting, RecordingPhase::starting,
                             RecordingPhase::recording, RecordingPhase::stopping, RecordingPhase::failed},
                            0, 4};
  int exits = 0;
  quit_after_recording(recorder.control(), io.get_executor(), [&] { ++exits; },
                       QuitTiming{std::chrono::hours(1), std::chrono::milliseconds(0)});
  io.run();
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(recorder.accepted_stops, 1);
  EXPECT_GT(recorder.stop_requests, 1);
}

TEST(Quit, ARecordingThatNeverEndsStillLetsTheApplicationExitAtTheDeadline) {
  asio::io_context io;
  // The single phase repeats without end, so only the deadline, here zero, can bring the exit.
  // That io.run() returns also shows that no timer is left pending.
  ScriptedRecorder recorder{{RecordingPhase::stopping}};
  int exits = 0;
  quit_after_recording(recorder.control(), io.get_executor(), [&] { ++exits; },
                       QuitTiming{std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
  io.run();
  EXPECT_EQ(exits, 1);
}

}  // namespace
}  // namespace velmora::startup
