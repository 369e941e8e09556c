// The control, marker, retake and discard commands against the provider with
// the fake recorder, through the command bridge.

#include <gtest/gtest.h>

#include <algorithm>

#include "../commands/bridge_harness.h"
#include "provider_harness.h"
#include "recording/commands/control_commands.h"
#include "recording/linux/recording_controls.h"
#include "recording/session/event_journal.h"
#include "test_json.h"

namespace velmora::recording::linux::testing {
namespace {

using ::velmora::commands::testing::BridgeHarness;
using ::velmora::commands::testing::text_of;

// Compared as whole text, so key order and wording count. Refusals with different causes share
// this reply: a wrong phase, an unknown session, a bad label and an unknown marker or range.
constexpr const char* kInvalidTarget =
    R"({"code":"invalidTarget","message":"The recording selection or action is no longer valid.","recoverable":true})";

// Puts the command bridge in front of the provider that the base fixture builds. A test first sets
// id_, through record() or by hand after start(), and then sends commands whose arguments come
// from with_session().
class RecordingControlsTest : public RecordingProviderTest {
 protected:
  // The base SetUp has to run first, because it creates the state_ and provider_ that are
  // installed and registered here.
  void SetUp() override {
    RecordingProviderTest::SetUp();
    state_->recording_provider.install(provider_);
    bridge_.bridge()->states.register_state(state_);
  }

  // The reply's JSON text, or "rejected <error>" for a refusal.
  std::string call(const std::string& name, Json args) {
    // Gives success and refusal the same string form, so a test can compare either with one
    // EXPECT_EQ. A command that returns nothing reads as "null".
    auto answer = bridge_.call(name, std::move(args));
    return answer.reply.ok ? *core::json::write(answer.reply.value) : "rejected " + text_of(answer.reply);
  }
  // For commands that must succeed. A refusal is recorded as a failure with its error text, but
  // the test goes on with whatever value the reply holds.
  Json ok(const std::string& name, Json args) {
    auto answer = bridge_.call(name, std::move(args));
    EXPECT_TRUE(answer.reply.ok) << name << ": " << text_of(answer.reply);
    return answer.reply.value;
  }
  // Takes its argument by value and sets sessionId on that copy, replacing one already there. With
  // no argument it gives a request that names just the session.
  Json with_session(Json extra = Json::object()) {
    extra["sessionId"] = id_;
    return extra;
  }

  // A recording in `recording`, its start seen by the event loop.
  void record(const char* scenario = "interactive") {
    // id_ is stored before the wait so that with_session() works as soon as this returns. An
    // ASSERT that fails in here leaves this helper but not the calling test.
    id_ = start(scenario).session_id;
    ASSERT_TRUE(eventually([&] { return phase() == RecordingPhase::recording; }));
  }
  void pause() {
    // The command is answered while the recorder still has to act on it, so the phase is polled
    // until the recorder's own answer has brought it to `paused`.
    ok("pause_recording", with_session());
    ASSERT_TRUE(eventually([&] { return phase() == RecordingPhase::paused; }));
  }
  std::size_t journal_lines() const {
    // Counts line ends in the journal on disk, so a test can take the count before a command and
    // see from the difference whether it was journalled.
    const std::string journal = read_file(root_ / "recordings" / id_ / "events.jsonl");
    return static_cast<std::size_t>(std::count(journal.begin(), journal.end(), '\n'));
  }
  std::vector<std::string> stdin_lines() const {
    std::vector<std::string> lines;
    // The fake recorder's log mixes several kinds of line. Those starting with "stdin " hold a
    // control line it read, and the six characters of the prefix are cut off.
    std::istringstream log(read_file(log_));
    for (std::string line; std::getline(log, line);)
      if (line.rfind("stdin ", 0) == 0) lines.push_back(line.substr(6));
    return lines;
  }

  // As a member of the derived fixture it is destroyed before the base's state_ and provider_, and
  // after TearDown has ended the recorder.
  BridgeHarness bridge_;
  std::string id_;
};

TEST_F(RecordingControlsTest, PauseWritesOneControlLineAndASecondPauseIsRefused) {
  record();
  Json paused = ok("pause_recording", with_session());
  EXPECT_EQ(paused["phase"], "pausing");
  // Must be refused whether the recorder has answered the first pause yet or not: neither
  // `pausing` nor `paused` accepts another pause.
  EXPECT_EQ(call("pause_recording", with_session()), std::string("rejected ") + kInvalidTarget);
  // The recorder logs a line once it has read it, after the send returns; it
  // answers the pause after that, so by then every line it got is logged.
  ASSERT_TRUE(eventually([&] { return phase() == RecordingPhase::paused; }));
  // Exactly one line proves that the refused pause was stopped before it reached the recorder's
  // standard input.
  EXPECT_EQ(stdin_lines(),
            std::vector<std::string>{R"({"schemaVersion":2,"command":"pause","sessionId":")" + id_ + R"("})"});
  // A stop the provider refuses takes no resource sample.
  EXPECT_EQ(call("resume_recording", Json{{"sessionId", core::Uuid::v4().to_string()}}),
            std::string("rejected ") + kInvalidTarget);
  EXPECT_EQ(call("stop_recording", Json{{"sessionId", core::Uuid::v4().to_string()}}),
            std::string("rejected ") + kInvalidTarget);
  EXPECT_TRUE(std::ranges::none_of(state_->metrics.events(), [](const bridge::MetricEvent& e) {
    return e.operation == bridge::MetricOperation::recording_resource_sample;
  }));
}

// The tray and the global shortcuts name no session: their controls reach the
// one being recorded, and nothing without a recorder.
TEST_F(RecordingControlsTest, ControlsWithoutASessionReachTheLiveRecording) {
  using protocol::RecordingControlAction;
  // Nothing has been started yet, so there is no live session to fill in and the call fails
  // without needing an identifier.
  EXPECT_EQ(commands::control_live_recording(state_, RecordingControlAction::pause, RecordingPhase::pausing).error(),
            RecordingProviderError::session_unavailable);
  record();
  auto paused = commands::control_live_recording(state_, RecordingControlAction::pause, RecordingPhase::pausing);
  ASSERT_TRUE(paused);
  // The caller gave no identifier, so this one was taken from the live recording.
  EXPECT_EQ(paused->session_id, id_);
  EXPECT_EQ(paused->phase, RecordingPhase::pausing);
  ASSERT_TRUE(eventually([&] { return phase() == RecordingPhase::paused; }));
  // Sent after the pause has been answered, which fixes the order of the two lines compared below.
  ASSERT_TRUE(commands::control_live_recording(state_, RecordingControlAction::stop, RecordingPhase::stopping));
  // The recorder logs a line once it has read it, after the send returns.
  ASSERT_TRUE(eventually([&] { return stdin_lines().size() >= 2; }));
  EXPECT_EQ(stdin_lines(),
            (std::vector<std::string>{R"({"schemaVersion":2,"command":"pause","sessionId":")" + id_ + R"("})",
                                      R"({"schemaVersion":2,"command":"stop","sessionId":")" + id_ + R"("})"}));
}

TEST_F(RecordingControlsTest, StopCompletesTheRecordingAndCleansUp) {
  record();
  Json stopping = ok("stop_recording", with_session());
  EXPECT_EQ(stopping["phase"], "stopping");
  // Waits for the recorder's handle to go as well as for the final phase, since the files checked
  // next are cleaned up as the recording ends.
  ASSERT_TRUE(eventually([&] { return ended(); }));

  const fs::path dir = root_ / "recordings" / id_;
  auto stored = session::load_current_manifest(*store_->paths(id_));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->state, RecordingPhase::completed);
  const std::string journal = read_file(dir / "events.jsonl");
  // The journal gets a line when recording starts, yet one line is left here and it holds the
  // completed state: the earlier ones do not outlast completion.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 1);
  EXPECT_NE(journal.find(R"("state":"completed")"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / ".active.lock"));
  EXPECT_FALSE(fs::exists(dir / "recovery.marker"));
  EXPECT_EQ(ok("recording_status", Json::object())["phase"], "completed");
  auto all = events();
  // Guards the iterator arithmetic below, which steps back two from the end. Earlier announcements
  // are left unchecked.
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()),
            (std::vector<std::string>{"recording-state-changed completed", "recording-completed completed"}));
}

TEST_F(RecordingControlsTest, CancelWhileStartingDeletesTheSession) {
  // Uses start() rather than record(), which would wait for the `recording` phase this test has to
  // get ahead of.
  id_ = start("late-start").session_id;
  Json cancelling = ok("cancel_recording", with_session());
  EXPECT_EQ(cancelling["phase"], "cancelling");
  ASSERT_TRUE(eventually([&] { return ended(); }));
  // A cancelled recording settles in `idle`, not in `failed`, and its folder goes with it.
  EXPECT_EQ(phase(), RecordingPhase::idle);
  EXPECT_FALSE(fs::exists(root_ / "recordings" / id_));
}

TEST_F(RecordingControlsTest, MarkersFollowTheLabelRulesAndTheActiveTime) {
  record();
  clock_.advance(std::chrono::seconds(3));
  // The label is stored without its leading spaces, and the time comes from the test's clock: 3 s
  // after the start gives 3000.
  Json chapter = ok("mark_recording", with_session({{"kind", "chapter"}, {"label", "  Intro"}}));
  EXPECT_EQ(chapter["label"], "Intro");
  EXPECT_EQ(chapter["timestampMs"], 3000);
  EXPECT_EQ(chapter["kind"], "chapter");

  // One broken rule each: a label on a normal marker, a chapter label of 81 characters, and a
  // session that is not the live one.
  const std::vector<Json> refused = {
      with_session({{"kind", "normal"}, {"label", "Intro"}}),
      with_session({{"kind", "chapter"}, {"label", std::string(81, 'x')}}),
      Json{{"sessionId", core::Uuid::v4().to_string()}},
  };
  for (const Json& args : refused) {
    SCOPED_TRACE(args.dump());
    EXPECT_EQ(call("mark_recording", args), std::string("rejected ") + kInvalidTarget);
  }
  // A label of spaces counts as none, so it does not break the rule against labels on normal
  // markers. Without a kind the marker is `normal`.
  Json plain = ok("mark_recording", with_session({{"label", "   "}}));
  EXPECT_EQ(plain["kind"], "normal");
  EXPECT_FALSE(plain.contains("label"));

  // While paused a marker lies at the active time the pause reached.
  pause();
  clock_.advance(std::chrono::seconds(5));
  // The clock stands at 8 s by now, but the fake recorder reported its pause at 1,000 ms, and that
  // value wins over the clock.
  EXPECT_EQ(ok("mark_recording", with_session({{"kind", "mistake"}}))["timestampMs"], 1000);

  Json listed = ok("recording_markers", with_session());
  // The chapter, the plain marker and the mistake: none of the refused requests left a marker
  // behind.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0]["kind"], "mistake");  // 1,000 ms sorts before the 3,000 ms ones

  // Taken before both removals, so the comparison below shows that neither the refused nor the
  // successful one announces anything to the windows.
  const std::size_t announced = shell_->events().size();
  EXPECT_EQ(call("remove_recording_marker", with_session({{"markerId", "unknown"}})),
            std::string("rejected ") + kInvalidTarget);
  EXPECT_EQ(call("remove_recording_marker", with_session({{"markerId", chapter["id"]}})), "null");
  EXPECT_EQ(shell_->events().size(), announced);
  EXPECT_EQ(ok("recording_markers", with_session()).size(), 2u);
  EXPECT_EQ(snapshot().markers.size(), 2u);
}

TEST_F(RecordingControlsTest, TheMarkerLimitIs2048) {
  record();
  // Fills the manifest directly under the runtime lock instead of sending 2,047 commands. The next
  // command brings the count to 2,048 and is accepted; the one after it is refused.
  provider_->locked([&](RecordingRuntime& runtime) {
    for (int i = 0; i < 2047; ++i)
      runtime.active->manifest.markers.push_back(
          {core::Uuid::v4().to_string(), 0, types::RecordingMarkerKind::normal, std::nullopt});
    return true;
  });
  EXPECT_TRUE(ok("mark_recording", with_session()).is_object());
  EXPECT_EQ(call("mark_recording", with_session()), std::string("rejected ") + kInvalidTarget);
}

TEST_F(RecordingControlsTest, ARetakeRunsFromTheLastAcceptedPointAndARepeatWritesNothing) {
  ::setenv("VELMORA_FAKE_RECORDER_PAUSE_MS", "8000", 1);
  record();
  // Refused while the recording is still running and its active time is 0.
  EXPECT_EQ(call("prepare_recording_retake", with_session()), std::string("rejected ") + kInvalidTarget);
  clock_.advance(std::chrono::seconds(2));
  ok("mark_recording", with_session({{"kind", "accepted"}}));
  clock_.advance(std::chrono::seconds(7));
  // Lies at 9,000 ms by the clock, past the 8,000 ms at which the fake recorder will report its
  // pause.
  ok("mark_recording", with_session({{"kind", "accepted"}}));
  pause();

  Json range = ok("prepare_recording_retake", with_session());
  // Accepted points are at 2,000 and 9,000 ms and the pause ends at 8,000 ms. The later point lies
  // beyond that end, so the range starts from the earlier one: 2,000 to 8,000.
  EXPECT_EQ(range["startMs"], 2000);
  EXPECT_EQ(range["endMs"], 8000);
  const std::size_t lines = journal_lines();
  const std::size_t announced = shell_->events().size();
  const std::uint64_t revision = snapshot().revision;
  // A repeat returns the same range with the same id. It adds no journal line, but it still
  // announces once and raises the revision.
  Json again = ok("prepare_recording_retake", with_session());
  EXPECT_EQ(again, range);
  EXPECT_EQ(journal_lines(), lines);
  EXPECT_EQ(shell_->events().size(), announced + 1);
  EXPECT_GT(snapshot().revision, revision);
  EXPECT_EQ(ok("recording_rejected_ranges", with_session()), Json::array({range}));

  EXPECT_EQ(call("undo_recording_retake", with_session({{"rangeId", "not-a-uuid"}})),
            std::string("rejected ") + kInvalidTarget);
  std::string upper = range["id"].get<std::string>();
  std::ranges::transform(upper, upper.begin(), ::toupper);
  // The upper-case id is a well-formed UUID, so the request is accepted, but ids are matched
  // exactly. No range is removed and nothing is journalled.
  EXPECT_EQ(ok("undo_recording_retake", with_session({{"rangeId", upper}}))["rejectedRanges"].size(), 1u);
  EXPECT_EQ(journal_lines(), lines);
  Json undone = ok("undo_recording_retake", with_session({{"rangeId", range["id"]}}));
  EXPECT_FALSE(undone.contains("rejectedRanges"));  // an empty list is left out
  EXPECT_EQ(journal_lines(), lines + 1);
}

TEST_F(RecordingControlsTest, ATooShortRetakeIsRefused) {
  ::setenv("VELMORA_FAKE_RECORDER_PAUSE_MS", "50", 1);
  record();
  pause();
  // The recorder reports its pause at 50 ms, so there are at most 50 ms to take again, which is
  // too little for a range.
  EXPECT_EQ(call("prepare_recording_retake", with_session()), std::string("rejected ") + kInvalidTarget);
}

TEST_F(RecordingControlsTest, DiscardsRefuseALiveRecordingAndRemoveAFinishedOne) {
  record();
  pause();
  // A paused recording still has its recorder and counts as live. The provider function reports
  // invalid_transition, while the command below answers with the busy error.
  EXPECT_EQ(discard_session(*provider_, id_), std::unexpected(RecordingProviderError::invalid_transition));
  EXPECT_EQ(call("discard_recoverable_recording", with_session()),
            R"(rejected {"code":"recordingBusy","message":"Another screen recording is already active.","recoverable":true})");
  // A sample needs the inputs a live recording holds; no helper is run.
  const std::size_t logged = read_file(log_).size();
  // Refused because the recording is only paused and has not given up its inputs.
  EXPECT_EQ(call("sample_recording_system_audio", Json{{"displayId", "1"}}),
            R"(rejected {"code":"recordingPreviewBusy","message":"Recording preview inputs have not finished stopping. Try again.","recoverable":true})");
  EXPECT_EQ(read_file(log_).size(), logged);

  ok("stop_recording", with_session());
  // stop_recording answers while the recording is still stopping, and a discard is refused until
  // it has ended.
  ASSERT_TRUE(eventually([&] { return ended(); }));
  const fs::path dir = root_ / "recordings" / id_;
  // A completed recording leaves no marker, so one is written by hand with the content a failed
  // recording leaves: the id and a line end.
  std::ofstream(dir / "recovery.marker") << id_ << "\n";
  EXPECT_TRUE(acknowledge_recovery(*provider_, id_));
  EXPECT_FALSE(fs::exists(dir / "recovery.marker"));

  // Acknowledging removed just the marker. The folder is still there for the discard to delete,
  // and status has no recording to report afterwards.
  EXPECT_TRUE(discard_session(*provider_, id_));
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_EQ(ok("recording_status", Json::object()), Json(nullptr));
}

TEST_F(RecordingControlsTest, AStoredRecordingKeepsItsMarkersAfterTheAppRestarts) {
  record();
  Json marker = ok("mark_recording", with_session());
  ok("stop_recording", with_session());
  ASSERT_TRUE(eventually([&] { return ended(); }));
  // Read from disk, because the second provider below shares the store but not the first one's
  // runtime.
  const std::uint64_t revision = session::load_current_manifest(*store_->paths(id_))->revision;

  // A provider with nothing installed reads the stored session.
  auto restarted = LinuxRecordingProvider::create(ProviderHost{}, store_);
  EXPECT_EQ(markers(*restarted, id_)->size(), 1u);
  EXPECT_EQ(rejected_ranges(*restarted, id_)->size(), 0u);
  // An unknown marker is an invalid request, whereas an unknown session, at the end of this test,
  // is a persistence error because there is no manifest to load.
  EXPECT_EQ(remove_marker(*restarted, id_, "unknown"), std::unexpected(RecordingProviderError::invalid_request));
  EXPECT_TRUE(remove_marker(*restarted, id_, marker["id"].get<std::string>()));
  auto stored = session::load_current_manifest(*store_->paths(id_));
  // One step for two attempts: the refused removal did not save the manifest, and the successful
  // one saved it once.
  EXPECT_EQ(stored->revision, revision + 1);
  EXPECT_TRUE(stored->markers.empty());
  EXPECT_EQ(markers(*restarted, core::Uuid::v4().to_string()), std::unexpected(RecordingProviderError::persistence));
}

}  // namespace
}  // namespace velmora::recording::linux::testing
