/*
 * Runs the provider directly, without the command bridge, against a fake recorder process, and
 * checks what a recording leaves behind. A typical test picks a scenario, starts a recording and
 * compares the snapshot, the announced events, the diagnostics and the session folder. The
 * provider's event loop works on pool threads, so results are polled with eventually() instead of
 * read straight after a call. Options for the fake recorder travel in environment variables and
 * have to be set before start(). Deadlines follow a clock that the test moves, so two minutes pass
 * without waiting.
 */
#include "recording/linux/recording_provider.h"

#include <signal.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "core/base64.h"
#include "provider_harness.h"
#include "recording/linux/recording_request.h"
#include "test_json.h"

namespace velmora::recording::linux::testing {
namespace {

using protocol::RecordingControlAction;

// The failure the provider makes up itself when the recorder goes away without reporting an end.
// The test compares the whole JSON text, so key order and the recoverable flag count too.
constexpr const char* kUnexpectedStop =
    R"({"code":"recordingFailed","message":"The native recording process stopped unexpectedly.","recoverable":true})";


// The recorder reports its start and then exits. The provider has to notice the missing end, fail
// the recording and keep what is needed to recover it.
TEST_F(RecordingProviderTest, RecorderThatExitsWithoutAnEndFailsRecoverably) {
  auto first = start("exit-after-start");
  EXPECT_EQ(first.phase, RecordingPhase::starting);
  // Revisions count the phase changes here: 0 for `starting`, 1 for `recording` and 2 for
  // `failed`.
  EXPECT_EQ(first.revision, 0u);
  ASSERT_TRUE(eventually([&] { return ended(); }));

  auto last = snapshot();
  EXPECT_EQ(last.phase, RecordingPhase::failed);
  EXPECT_EQ(last.revision, 2u);
  ASSERT_TRUE(last.error);
  EXPECT_EQ(*core::json::write(types::to_json(last)["error"]), kUnexpectedStop);
  // A failure is announced twice: first as an ordinary state change, then as recording-failed.
  EXPECT_EQ(events(), (std::vector<std::string>{"recording-state-changed starting", "recording-state-changed recording",
                                                "recording-state-changed failed", "recording-failed failed"}));
  const fs::path dir = session_dir(first);
  // The marker and the folder stay so that the recording can be recovered, while the lock goes
  // because no recorder is using the folder.
  EXPECT_EQ(read_file(dir / "recovery.marker"), first.session_id + "\n");
  EXPECT_FALSE(fs::exists(dir / ".active.lock"));
  auto stored = session::load_current_manifest(*store_->paths(first.session_id));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->state, RecordingPhase::failed);
  // The recorder was told exactly its request.
  auto request = write_recording_request(first.session_id, region(), dir.string(), types::RecordingSettings{});
  // The first line of the log holds the recorder's arguments. The expected request is built from
  // the same region, folder and default settings that start() used.
  EXPECT_EQ(read_file(log_).substr(0, read_file(log_).find('\n')),
            "argv record --request-json " + core::base64::encode(*request));
}

// Each fault of the recorder's output ends the recording through the
// synthesised failure, with the one diagnostic that names it. A fault before
// the recorder reported its first frame leaves no folder.
TEST_F(RecordingProviderTest, OutputFaultsKillTheRecorderAndFailTheRecording) {
  // A null stderr_bytes unsets the variable. `line` is the diagnostic that must come first, and
  // `kept` says whether the session folder outlives the failure.
  struct Case {
    const char* scenario;
    const char* stderr_bytes;
    const char* line;
    bool kept;
  };
  // The first two faults come before a start is reported and leave no folder. The 65,537 bytes are
  // one more than the limit allows.
  const Case cases[] = {
      {"schema-3", nullptr, "velmora-native stage=decode-event nativeCode=UnsupportedSchema(3)", false},
      // The standard error comes before the start is reported.
      {"ignore-controls", "65537", "velmora-native stage=stderr-limit", false},
      {"segment-twice", nullptr, "velmora-native stage=apply-event nativeCode=Protocol", true},
      {"camera-health", nullptr, "velmora-native stage=apply-event nativeCode=Protocol", true},
  };
  // One provider serves all the cases, so each recording has to end before the next start, which
  // would otherwise be refused as busy.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    {
      std::lock_guard lock(mutex_);
      // Lines pile up over the whole test, and front() below would otherwise return the one from
      // an earlier case. The lock is needed because the event loop appends from a pool thread.
      diagnostics_.clear();
    }
    // The variable is unset for cases that do not use it, or the flood of the second case would
    // carry over into the third.
    if (c.stderr_bytes) ::setenv("VELMORA_FAKE_RECORDER_STDERR_BYTES", c.stderr_bytes, 1);
    else ::unsetenv("VELMORA_FAKE_RECORDER_STDERR_BYTES");
    auto first = start(c.scenario);
    ASSERT_TRUE(eventually([&] { return ended(); }));
    EXPECT_EQ(diagnostics().front(), c.line);
    auto last = snapshot();
    EXPECT_EQ(last.phase, RecordingPhase::failed);
    ASSERT_TRUE(last.error);
    EXPECT_EQ(last.error->code, "recordingFailed");
    // Killed, not left running.
    const pid_t pid = recorder_pid();
    // Signal 0 delivers nothing and only asks whether the process exists. An exited child exists
    // until it is reaped, so this needs both the kill and the reaping. A pid of 0 means none was
    // logged, and kill() would then address the test's own process group.
    EXPECT_TRUE(eventually([&] { return pid > 0 && ::kill(pid, 0) != 0; }));
    // An ASSERT, because the manifest loaded next lies in this folder.
    ASSERT_EQ(fs::exists(session_dir(first)), c.kept);
    if (c.kept) {
      EXPECT_EQ(session::load_current_manifest(*store_->paths(first.session_id))->state, RecordingPhase::failed);
    }
  }
}

// The other side of the limit: 65,536 bytes are accepted, while the 65,537 of the test above end
// the recording.
TEST_F(RecordingProviderTest, StandardErrorUpToTheLimitIsKept) {
  ::setenv("VELMORA_FAKE_RECORDER_STDERR_BYTES", "65536", 1);
  start("exit-after-start");
  ASSERT_TRUE(eventually([&] { return ended(); }));
  EXPECT_FALSE(has_diagnostic("velmora-native stage=stderr-limit"));
}

TEST_F(RecordingProviderTest, FirstSegmentIsJournalledBeforeTheRepeatEndsTheRecording) {
  auto first = start("segment-twice");
  ASSERT_TRUE(eventually([&] { return ended(); }));
  // The journal is read after the end, so it shows that the fault did not remove the segment line
  // written before it.
  const std::string journal = read_file(session_dir(first) / "events.jsonl");
  // recording, segment 0, the synthesised failure
  ASSERT_EQ(std::count(journal.begin(), journal.end(), '\n'), 3);
  // Holds everything after the first line end. The check below cuts it at the next one, so that a
  // match in the failure line does not count.
  const std::string second_line = journal.substr(journal.find('\n') + 1);
  EXPECT_NE(second_line.substr(0, second_line.find('\n')).find(R"("relativePath":"segment-0000.mp4")"),
            std::string::npos);
}

TEST_F(RecordingProviderTest, ControlLinesDriveTheRecordingToCompletion) {
  // The fake recorder holds back its answer to `stop` until this file exists, which lets the test
  // decide how long stopping takes.
  const fs::path gate = root_ / "answer-stop";
  ::setenv("VELMORA_FAKE_RECORDER_STOP_GATE", gate.c_str(), 1);
  auto first = start("interactive");
  ASSERT_TRUE(eventually([&] { return phase() == RecordingPhase::recording; }));
  const std::string id = first.session_id;
  // Each control is followed by a wait for the recorder's answer, because the next one depends on
  // the phase that the answer brings.
  ASSERT_TRUE(provider_->send(id, RecordingControlAction::pause, RecordingPhase::pausing));
  ASSERT_TRUE(eventually([&] { return phase() == RecordingPhase::paused; }));
  ASSERT_TRUE(provider_->send(id, RecordingControlAction::resume, RecordingPhase::resuming));
  ASSERT_TRUE(eventually([&] { return phase() == RecordingPhase::recording; }));
  auto stopping = provider_->send(id, RecordingControlAction::stop, RecordingPhase::stopping);
  ASSERT_TRUE(stopping);
  EXPECT_EQ(stopping->phase, RecordingPhase::stopping);
  // Moved after the stop was sent and before the gate opens, so the whole 40 s fall between the
  // two. That is well below the shortest stop deadline of 120 s, so the recorder is not killed.
  clock_.advance(std::chrono::seconds(40));
  std::ofstream(gate).put('\n');
  ASSERT_TRUE(eventually([&] { return ended(); }));

  auto last = snapshot();
  EXPECT_EQ(last.phase, RecordingPhase::completed);
  ASSERT_TRUE(last.result);
  const fs::path dir = session_dir(first);
  EXPECT_FALSE(fs::exists(dir / ".active.lock"));
  EXPECT_FALSE(fs::exists(dir / "recovery.marker"));
  // The stored session also loads as a completed one, apart from what the snapshot in memory says.
  EXPECT_TRUE(store_->load_completed(id));
  EXPECT_EQ(events().back(), "recording-completed completed");
  std::vector<std::uint64_t> stop_samples;
  for (const auto& sample : state_->metrics.events())
    if (sample.operation == bridge::MetricOperation::recording_stop) stop_samples.push_back(sample.duration_ms.value_or(0));
  // One sample for the one stop, measured from the stop request to completion: 40 s on the test's
  // clock is 40,000 ms.
  EXPECT_EQ(stop_samples, std::vector<std::uint64_t>{40'000});
  // A finished recording refuses control lines and lets the next start through.
  EXPECT_EQ(provider_->send(id, RecordingControlAction::stop, RecordingPhase::stopping).error(),
            RecordingProviderError::session_unavailable);
  // Succeeds because the ended recording no longer holds the single place for a start.
  EXPECT_TRUE(provider_->actor().reserve_start());
}

// A disk that fills up fails the recording and refuses its journal line: the
// failure still reaches every window, or the bar would keep a live clock and
// offer Stop for a recording that has ended. The segments stay for recovery.
TEST_F(RecordingProviderTest, AFailureThatCannotBeSavedIsStillAnnounced) {
  auto first = start("storage-full");
  ASSERT_TRUE(eventually([&] { return ended(); }));
  auto last = snapshot();
  EXPECT_EQ(last.phase, RecordingPhase::failed);
  ASSERT_TRUE(last.error);
  EXPECT_EQ(last.error->code, "recordingStorageLow");
  // Revision 1 was `recording`. The failure still moves past it although its journal line was
  // refused, so the failed snapshot counts as newer.
  EXPECT_GT(last.revision, 1u);
  EXPECT_EQ(events(), (std::vector<std::string>{"recording-state-changed starting", "recording-state-changed recording",
                                                "recording-state-changed failed", "recording-failed failed"}));
  // The event loop notes the refused line once the announcement is out.
  EXPECT_TRUE(eventually([&] { return has_diagnostic("velmora-native stage=apply-event nativeCode=Persistence"); }))
      << ::testing::PrintToString(diagnostics());
  const fs::path dir = session_dir(first);
  // The marker is still written when the journal line is not, so the segments can be found for
  // recovery.
  EXPECT_EQ(read_file(dir / "recovery.marker"), first.session_id + "\n");
  EXPECT_EQ(provider_->send(first.session_id, RecordingControlAction::stop, RecordingPhase::stopping).error(),
            RecordingProviderError::session_unavailable);
}

TEST_F(RecordingProviderTest, CancelBeforeTheRecorderReportsItsStartCancels) {
  // This scenario holds back the start report, which leaves time to cancel while the phase is
  // still `starting`.
  auto first = start("late-start");
  auto cancelling = provider_->send(first.session_id, RecordingControlAction::cancel, RecordingPhase::cancelling);
  ASSERT_TRUE(cancelling);
  ASSERT_TRUE(eventually([&] { return ended(); }));
  EXPECT_EQ(phase(), RecordingPhase::idle);
  EXPECT_FALSE(fs::exists(session_dir(first)));
  // No `recording` state comes between these, and no completed or failed event follows: a cancel
  // ends with the plain change to `idle`.
  EXPECT_EQ(events(), (std::vector<std::string>{"recording-state-changed starting", "recording-state-changed cancelling",
                                                "recording-state-changed idle"}));
}

// The deadline is 120 s plus one second for each full 10 s recorded, capped at 7,200 s. So 9,999
// ms adds nothing, 10,000 ms adds 1 and 600,000 ms adds 60. At 70,800,000 ms the sum is 7,080 +
// 120, exactly the cap, and the largest input must give the cap too instead of wrapping.
TEST(StopDeadline, GrowsWithTheRecordedTimeUpToTwoHours) {
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {0, 120}, {9'999, 120}, {10'000, 121}, {600'000, 180}, {70'800'000, 7'200}, {100'000'000, 7'200},
      {std::numeric_limits<std::uint64_t>::max(), 7'200}};
  for (auto [active_ms, seconds] : cases) {
    SCOPED_TRACE(active_ms);
    EXPECT_EQ(stop_deadline_seconds(active_ms), seconds);
  }
}

// Waits until the event loop has read the clock twice more, so at least one
// deadline check saw the current time.
void let_loop_look(ManualClock& clock) {
  // Call this after advance(): reads counted from here on see the new time. The second read shows
  // that the loop has come round again after the first.
  const auto seen = clock.reads();
  ASSERT_TRUE(eventually([&] { return clock.reads() >= seen + 2; }));
}

TEST_F(RecordingProviderTest, RecorderThatOverrunsItsStopDeadlineIsKilled) {
  auto first = start("ignore-controls");
  ASSERT_TRUE(eventually([&] { return phase() == RecordingPhase::recording; }));
  // The clock has not moved since the start, so the recorded time is 0 and the deadline is the
  // minimum of 120 s.
  ASSERT_TRUE(provider_->send(first.session_id, RecordingControlAction::stop, RecordingPhase::stopping));
  clock_.advance(std::chrono::seconds(119));
  let_loop_look(clock_);
  // At 119 s the loop has looked and must still be waiting. One more second reaches 120 and the
  // recorder is killed.
  EXPECT_EQ(phase(), RecordingPhase::stopping);
  clock_.advance(std::chrono::seconds(1));
  ASSERT_TRUE(eventually([&] { return ended(); }));
  EXPECT_EQ(phase(), RecordingPhase::failed);
}

TEST_F(RecordingProviderTest, RecorderThatNeverReportsItsStartIsGivenUp) {
  // No start is ever reported, so the limit tested here is the one on starting. It is also 120 s:
  // still waiting at 119, given up at 120.
  start("silent");
  clock_.advance(std::chrono::seconds(119));
  let_loop_look(clock_);
  EXPECT_EQ(phase(), RecordingPhase::starting);
  clock_.advance(std::chrono::seconds(1));
  ASSERT_TRUE(eventually([&] { return ended(); }));
  EXPECT_EQ(phase(), RecordingPhase::failed);
  EXPECT_EQ(snapshot().error->code, "recordingFailed");
}

// A start that fails before its first frame leaves no folder for the next
// start to quarantine; one that recorded keeps its folder for recovery.
TEST_F(RecordingProviderTest, AFailureBeforeTheFirstFrameLeavesNoFolder) {
  // `kept` covers the session folder and whether it is offered for recovery, and `code` is the
  // error the snapshot must carry.
  struct Case {
    const char* scenario;
    bool kept;
    const char* code;  // reaches the page as the helper wrote it: it names the source
  } cases[] = {{"fail-before-frame", false, "systemAudioUnavailable"},
               {"silent", false, "recordingFailed"},
               {"fail-after-frame", true, "recordingFailed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    auto first = start(c.scenario);
    // The other two scenarios fail by themselves, without the clock being moved.
    if (std::string_view(c.scenario) == "silent") {
      // Never reports its start: given up on after two minutes.
      clock_.advance(std::chrono::seconds(120));
      let_loop_look(clock_);
    }
    ASSERT_TRUE(eventually([&] { return ended(); }));
    EXPECT_EQ(phase(), RecordingPhase::failed);
    ASSERT_TRUE(snapshot().error);
    EXPECT_EQ(snapshot().error->code, c.code);
    EXPECT_EQ(fs::exists(session_dir(first)), c.kept);
    auto candidates = provider_->recovery_candidates();
    ASSERT_TRUE(candidates);
    // A folder that was kept must also be offered for recovery, and a failure without a folder
    // must not add an entry.
    EXPECT_EQ(candidates->size(), c.kept ? 1u : 0u);
    if (c.kept) {
      // Clears the kept folder, so the emptiness check below holds and the next case starts
      // without an old candidate.
      ASSERT_TRUE(store_->discard(first.session_id));
    }
    EXPECT_TRUE(fs::is_empty(root_ / "recordings"));
  }
}

TEST_F(RecordingProviderTest, OneRecordingAtATime) {
  RecordingSessionActor& actor = provider_->actor();
  // A reservation alone, without a recorder, is enough to make both another reservation and a full
  // start report busy.
  ASSERT_TRUE(actor.reserve_start());
  EXPECT_EQ(actor.reserve_start().error(), RecordingProviderError::busy);
  EXPECT_EQ(provider_->start_session(region(), {}).error(), RecordingProviderError::busy);
  actor.release_start_reservation();
  ASSERT_TRUE(actor.reserve_start());
  // Has to be released again, or the start() below would be refused by the test's own reservation.
  actor.release_start_reservation();

  start("ignore-controls");
  // Now the running recording blocks the start, with no reservation held by the test.
  EXPECT_EQ(actor.reserve_start().error(), RecordingProviderError::busy);
  // Another session's identifier, even the same one in upper case, is not the active one.
  std::string upper = snapshot().session_id;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  EXPECT_EQ(provider_->send(upper, RecordingControlAction::stop, RecordingPhase::stopping).error(),
            RecordingProviderError::session_unavailable);
  // The exact identifier is accepted, so the refusal above came from the changed case. This
  // recorder ignores the cancel, and TearDown kills it.
  EXPECT_TRUE(provider_->send(snapshot().session_id, RecordingControlAction::cancel, RecordingPhase::cancelling));
}

TEST_F(RecordingProviderTest, StartWithoutAHelperLeavesNothingBehind) {
  // A path inside the test's folder where nothing was ever created.
  state_->helper.set_for_testing(root_ / "missing-helper");
  EXPECT_EQ(provider_->start_session(region(), {}).error(), RecordingProviderError::helper_unavailable);
  EXPECT_TRUE(fs::is_empty(root_ / "recordings"));
  // The failed start must give its reservation back, or every later start would be refused as
  // busy.
  EXPECT_TRUE(provider_->actor().reserve_start());
  auto status = provider_->status();
  ASSERT_TRUE(status);
  // Status succeeds but holds no recording, which is different from an error.
  EXPECT_FALSE(*status);
}

TEST_F(RecordingProviderTest, LiveRecordingIsNotOfferedForRecovery) {
  auto first = start("ignore-controls");
  ASSERT_TRUE(eventually([&] { return phase() == RecordingPhase::recording; }));
  // Its folder is a recoverable one with a valid lock...
  std::ofstream(session_dir(first) / "segments" / "segment-0000.mp4", std::ios::binary)
      << std::string("\0\0\0\x10" "ftypisom\0\0\0\0", 16);
  // Shows that the store by itself would offer this folder, so the empty list below is the
  // provider leaving out its live session.
  ASSERT_EQ(store_->discover_recovery_candidates()->size(), 1u);
  // ...but not while its recorder runs.
  EXPECT_EQ(*provider_->recovery_candidates(), Json::array());
}

// Reading status must not need the runtime lock, since a window asking for it would otherwise wait
// as long as a step holds that lock.
TEST_F(RecordingProviderTest, StatusNeverWaitsForAStepThatHoldsTheRuntime) {
  auto first = start("interactive");
  ASSERT_TRUE(eventually([&] { return phase() == RecordingPhase::recording; }));
  // A step that holds the runtime lock, as one syncing the manifest does.
  std::promise<void> release;
  std::promise<void> holding;
  std::thread step([&] {
    provider_->locked([&](RecordingRuntime&) {
      holding.set_value();
      release.get_future().wait();
      return true;
    });
  });
  // Without this wait the read could finish before the other thread has the lock, and the test
  // would prove nothing.
  holding.get_future().wait();
  // Runs on a thread of its own, so a read that blocks shows up as a timeout instead of hanging
  // the test.
  auto read = std::async(std::launch::async, [&] { return std::pair(phase(), provider_->live_session()); });
  const bool answered = read.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // Released before the ASSERT: leaving the test with the step thread still unjoined would end the
  // whole program, and joining it first would wait forever.
  release.set_value();
  step.join();
  ASSERT_TRUE(answered);
  EXPECT_EQ(read.get(), std::pair(RecordingPhase::recording, std::optional(first.session_id)));

  // What a step leaves is readable once it has returned.
  ASSERT_TRUE(provider_->send(first.session_id, RecordingControlAction::pause, RecordingPhase::pausing));
  // The recorder may already have answered, so the phase can be `pausing` or `paused`. Either
  // shows that the step's result was published.
  EXPECT_NE(phase(), RecordingPhase::recording);

  // A step that failed midway leaves a state nobody may trust.
  provider_->locked([](RecordingRuntime& runtime) {
    // The recorder is ended first, because after the throw below status() gives just an error and
    // its end could no longer be observed.
    if (runtime.active && runtime.active->child) runtime.active->child->kill();
    return true;
  });
  ASSERT_TRUE(eventually([&] { return ended(); }));
  // Nothing here catches the exception, so locked() has to contain it. From then on status reports
  // session_unavailable and no live session is named.
  provider_->locked([](RecordingRuntime&) -> bool { throw std::runtime_error("half done"); });
  EXPECT_EQ(provider_->status().error(), RecordingProviderError::session_unavailable);
  EXPECT_FALSE(provider_->live_session());
}

}  // namespace
}  // namespace velmora::recording::linux::testing
