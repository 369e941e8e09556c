/*
 * Drives the recording state machine through its events and checks the snapshot that it builds up.
 * Each event names a session and is either applied, possibly changing phase, duration, health,
 * error or result, or refused with an error. Phases that events alone do not reach are set through
 * enter_control_phase, which the tests also use to start a machine anywhere. The snapshot tests
 * then cover its JSON: which members are written, that two writers agree, and what the reader
 * accepts.
 */
#include "recording/state_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "test_json.h"

namespace velmora::recording::state_machine {
namespace {
using testing::compact;
using testing::parse;
using types::RecordingPhase;
using P = RecordingPhase;

// The hex letters are lower case, which lets the session test build an upper-case form that must
// not match.
constexpr const char* kSession = "3f2b8a4e-6c1d-4b7a-9e55-0d2c1a9b7e10";

// Puts a new machine straight into the phase, with no events applied, so duration is still 0 and
// no health is stored.
RecordingStateMachine machine_in(P phase) {
  RecordingStateMachine m(kSession, types::RecordingSettings{});
  m.enter_control_phase(phase);
  return m;
}

// The program duration given here is what the machine takes as its active duration on completion.
types::RecordedVideoPayload capture(std::uint64_t program_ms) {
  types::RecordedVideoPayload v;
  v.session_id = kSession;
  v.clock.program_duration_ms = program_ms;
  return v;
}

// The transition table, cell by cell: the phase after each event kind, or
// nullopt for a refusal, per current phase; for stateChanged the phases P it
// accepts (each then becomes the phase), every other P being refused; and
// whether healthChanged stores the health. Written out here, not derived from
// the machine, so a wrong cell in the machine shows.
struct Row {
  P from;
  std::vector<P> state_changed;
  std::optional<P> completed, segment, failed, cancelled;
  bool stores_health;
};
constexpr auto no = std::nullopt;
// Idle, completed and failed refuse these four events and every stateChanged. Elsewhere a
// finalized segment keeps the phase and a failure leads to failed. Only stopping accepts
// completed, and only cancelling accepts cancelled, which returns to idle. Recording does not
// reach pausing or stopping by stateChanged; a control phase does that.
const Row kTable[] = {
    {P::idle, {}, no, no, no, no, false},
    {P::starting, {P::starting, P::recording, P::failed}, no, P::starting, P::failed, no, false},
    {P::recording, {P::recording, P::failed}, no, P::recording, P::failed, no, true},
    {P::pausing, {P::pausing, P::paused, P::failed}, no, P::pausing, P::failed, no, false},
    {P::paused, {P::paused, P::failed}, no, P::paused, P::failed, no, false},
    {P::resuming, {P::resuming, P::recording, P::failed}, no, P::resuming, P::failed, no, false},
    {P::stopping, {P::stopping, P::completed, P::failed}, P::completed, P::stopping, P::failed, no, false},
    {P::completed, {}, no, no, no, no, false},
    {P::cancelling, {P::cancelling, P::idle, P::failed}, no, P::cancelling, P::failed, P::idle, false},
    {P::failed, {}, no, no, no, no, false},
};

// Takes the machine by value, so each event meets a fresh copy. With no expected phase, the event
// must be refused with the phase it met and leave the snapshot as it was. An ASSERT here ends only
// this helper, so the caller goes on to the next cell.
void expect_outcome(RecordingStateMachine m, const NativeRecordingEvent& e, std::optional<P> expected) {
  const std::string before = compact(types::to_json(m.snapshot()));
  const P from = m.phase();
  auto r = m.apply(e);
  if (expected) {
    ASSERT_TRUE(r);
    EXPECT_EQ(m.phase(), *expected);
  } else {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), RecordingTransitionError(InvalidTransition{from}));
    EXPECT_EQ(compact(types::to_json(m.snapshot())), before);  // unchanged to the byte
  }
}

TEST(RecordingStateMachine, FollowsTheTransitionTable) {
  // A phase added to kPhaseWords fails here until the table gets a row for it.
  ASSERT_EQ(std::size(kTable), types::kPhaseWords.size());
  for (const auto& row : kTable) {
    SCOPED_TRACE(std::string(types::phase_word(row.from)));
    expect_outcome(machine_in(row.from), event::Completed{kSession, capture(10)}, row.completed);
    expect_outcome(machine_in(row.from), event::SegmentFinalized{kSession, 0, "/s", 1, 1, 5}, row.segment);
    expect_outcome(machine_in(row.from), event::Failed{kSession, {"recordingFailed", "x", true}}, row.failed);
    expect_outcome(machine_in(row.from), event::Cancelled{kSession}, row.cancelled);
    // Tries every phase as the target, so ten rows give 100 combinations, refusals included.
    for (const auto& [word, p] : types::kPhaseWords) {
      SCOPED_TRACE(std::string("stateChanged ") + std::string(word));
      const bool accepted = std::find(row.state_changed.begin(), row.state_changed.end(), p) != row.state_changed.end();
      expect_outcome(machine_in(row.from), event::StateChanged{kSession, p, 5}, accepted ? std::optional(p) : no);
    }
    // Health needs its own check: the event succeeds in every phase, so only the snapshot shows
    // whether it was stored.
    RecordingStateMachine m = machine_in(row.from);
    types::RecordingHealth stalled;
    stalled.screen = types::RecordingSourceHealth::stalled;
    ASSERT_TRUE(m.apply(event::HealthChanged{kSession, stalled})) << "healthChanged is never refused";
    EXPECT_EQ(m.phase(), row.from);
    EXPECT_EQ(m.snapshot().health.has_value(), row.stores_health);
  }
}

TEST(RecordingStateMachine, StateChangesFollowEachPhasesSet) {
  struct Case {
    P from, to;
    bool allowed;
  };
  // Asks the free function directly, without a machine. Recording cannot jump to paused, which is
  // reached from pausing, and failed does not accept itself.
  const Case cases[] = {
      {P::starting, P::recording, true}, {P::recording, P::paused, false}, {P::pausing, P::paused, true},
      {P::paused, P::recording, false},  {P::resuming, P::recording, true}, {P::stopping, P::completed, true},
      {P::cancelling, P::idle, true},    {P::starting, P::failed, true},    {P::failed, P::failed, false},
      {P::idle, P::starting, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(types::phase_word(c.from)) + "->" + std::string(types::phase_word(c.to)));
    EXPECT_EQ(transition_allowed(c.from, c.to), c.allowed);
  }
}

TEST(RecordingStateMachine, SessionMustMatchExactly) {
  RecordingStateMachine m = machine_in(P::recording);
  const std::string upper = "3F2B8A4E-6C1D-4B7A-9E55-0D2C1A9B7E10";
  // With a foreign session even healthChanged is refused, and the error is the mismatch, not an
  // invalid transition.
  EXPECT_EQ(m.apply(event::HealthChanged{upper, {}}).error(), RecordingTransitionError(SessionMismatch{}));
  EXPECT_EQ(m.apply(event::StateChanged{std::string(kSession) + " ", P::recording, 9}).error(),
            RecordingTransitionError(SessionMismatch{}));
  // The refused stateChanged carried 9 ms, so a duration still at 0 shows that nothing was taken
  // from it.
  EXPECT_EQ(m.active_duration_ms(), 0u);
  EXPECT_FALSE(m.snapshot().health);
}

TEST(RecordingStateMachine, HealthIsKeptOnlyWhileRecording) {
  types::RecordingHealth stalled;
  stalled.screen = types::RecordingSourceHealth::stalled;
  RecordingStateMachine paused = machine_in(P::paused);
  ASSERT_TRUE(paused.apply(event::HealthChanged{kSession, stalled}));
  EXPECT_FALSE(paused.snapshot().health);

  RecordingStateMachine m = machine_in(P::recording);
  ASSERT_TRUE(m.apply(event::HealthChanged{kSession, stalled}));
  // Neither a repeated recording state nor a finalized segment may drop the stored health; leaving
  // the phase by a failure does.
  ASSERT_TRUE(m.apply(event::StateChanged{kSession, P::recording, 10}));
  ASSERT_TRUE(m.apply(event::SegmentFinalized{kSession, 0, "/s", 1, 1, 20}));
  EXPECT_EQ(m.snapshot().health, stalled);
  ASSERT_TRUE(m.apply(event::Failed{kSession, {"recordingFailed", "Stopped.", false}}));
  EXPECT_FALSE(m.snapshot().health);
  EXPECT_EQ(m.snapshot().error->message, "Stopped.");
  EXPECT_TRUE(m.apply(event::HealthChanged{kSession, stalled}));  // settled: accepted, stores nothing
  EXPECT_FALSE(m.snapshot().health);
}

TEST(RecordingStateMachine, DurationOnlyRisesAndCompletionStoresTheCapture) {
  RecordingStateMachine m(kSession, types::RecordingSettings{});
  ASSERT_TRUE(m.apply(event::StateChanged{kSession, P::recording, 500}));
  // A lower report is accepted but does not pull the duration back: after 500 and then 200 it
  // stays 500.
  ASSERT_TRUE(m.apply(event::StateChanged{kSession, P::recording, 200}));
  EXPECT_EQ(m.active_duration_ms(), 500u);
  EXPECT_FALSE(m.apply(event::Completed{kSession, capture(900)}));
  // The same completion was just refused while recording; only after this step can it be applied
  // and raise the duration from 500 to 900.
  m.enter_control_phase(P::stopping);
  ASSERT_TRUE(m.apply(event::Completed{kSession, capture(900)}));
  EXPECT_EQ(m.phase(), P::completed);
  EXPECT_EQ(m.active_duration_ms(), 900u);
  EXPECT_EQ(m.snapshot().result, capture(900));
  EXPECT_EQ(m.revision(), 0u);  // only the provider moves the revision
}

TEST(RecordingSnapshot, NewSessionWritesOnlyItsSixMembers) {
  RecordingStateMachine m(kSession, types::RecordingSettings{});
  const std::string text = compact(types::to_json(m.snapshot()));
  // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
  // content of settings open.
  EXPECT_EQ(text.rfind(std::string(R"({"sessionId":")") + kSession + R"(","revision":0,"phase":"starting","activeDurationMs":0,"markers":[],"settings":{)", 0), 0u) << text;
  for (const char* absent : {"rejectedRanges", "result", "error", "health"}) EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  EXPECT_EQ(types::read_snapshot(parse(text), ""), m.snapshot());
}

TEST(RecordingSnapshot, StreamedWriterMatchesTheValueWriter) {
  types::RecordingSnapshot s;
  s.session_id = kSession;
  s.revision = 7;
  s.phase = P::completed;
  // One marker has no label and the other has quotes to escape; with the slash in the error code's
  // message, they show up any difference in how the two writers handle strings.
  s.markers = {{"a", 1, types::RecordingMarkerKind::normal, std::nullopt}, {"b", 2, types::RecordingMarkerKind::chapter, "Intro \"x\""}};
  s.rejected_ranges = {{"r", 0, 100}};
  s.settings = types::RecordingSettings{};
  s.result = capture(5);
  s.error = types::RecordingErrorPayload{"c", "m/n", true};
  s.health = types::RecordingHealth{};
  EXPECT_EQ(types::write_snapshot(s), compact(types::to_json(s)));
  // Compares the writers again with an empty list and no settings.
  s.rejected_ranges.clear();
  s.settings.reset();
  EXPECT_EQ(types::write_snapshot(s), compact(types::to_json(s)));
}

TEST(RecordingSnapshot, ReadingRules) {
  struct Case {
    const char* text;
    bool reads;
  };
  // Revision may be missing but not null, and rejectedRanges may not be null, while result may. A
  // phase is a case-sensitive word or an object with that word as key and null as value. Unknown
  // keys are ignored and repeated ones refused. In array form nine members read, but eight or
  // eleven do not.
  const Case cases[] = {
      {R"({"sessionId":"s","phase":"idle","activeDurationMs":0,"markers":[]})", true},
      {R"({"sessionId":"s","phase":"idle","activeDurationMs":0,"markers":[],"rejectedRanges":null})", false},
      {R"({"sessionId":"s","phase":"idle","activeDurationMs":0,"markers":[],"revision":null})", false},
      {R"({"sessionId":"s","phase":"idle","activeDurationMs":0,"markers":[],"result":null})", true},
      {R"({"sessionId":"s","phase":"Recording","activeDurationMs":0,"markers":[]})", false},
      {R"({"sessionId":"s","phase":{"paused":null},"activeDurationMs":0,"markers":[],"other":[1]})", true},
      {R"({"sessionId":"s","phase":"idle","phase":"idle","activeDurationMs":0,"markers":[]})", false},
      {R"(["s",3,"paused",7,[],[],null,null,null])", true},
      {R"(["s",3,"paused",7,[],[],null,null])", false},
      {R"(["s",3,"paused",7,[],[],null,null,null,null,null])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto doc = core::json::parse_strict(c.text);
    EXPECT_EQ(doc && types::read_snapshot(*doc, "").has_value(), c.reads);
  }
}

}  // namespace
}  // namespace velmora::recording::state_machine
