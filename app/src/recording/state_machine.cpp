/*
 * Decides which recorder events may change a session's snapshot and folds the accepted ones into
 * it. An event passes the session id check, is mapped to a target phase, is tested against the
 * transition table, and only then writes its data, so a refusal leaves the snapshot as it was. The
 * table has no way from recording to pausing, stopping or cancelling: those phases are entered
 * through enter_control_phase, and events then confirm or finish them.
 */
#include "recording/state_machine.h"

#include <algorithm>
#include <array>

namespace velmora::recording::state_machine {
namespace {

using P = RecordingPhase;

// Targets that an accepted event may reach from each phase, in phase order. The
// failed target is decided apart: allowed from every phase that is not settled.
struct Row {
  P from;
  std::array<P, 2> to;
  // Bounds the search in `to`: unused slots hold the enum's zero value, which must not count as a
  // target.
  std::size_t count;
};
// A phase listed as its own target lets SegmentFinalized through, since that event keeps the
// current phase. Completed is refused in recording and accepted in stopping.
constexpr Row kTransitions[] = {
    {P::idle, {}, 0},
    {P::starting, {P::starting, P::recording}, 2},
    {P::recording, {P::recording}, 1},
    {P::pausing, {P::pausing, P::paused}, 2},
    {P::paused, {P::paused}, 1},
    {P::resuming, {P::resuming, P::recording}, 2},
    {P::stopping, {P::stopping, P::completed}, 2},
    {P::completed, {}, 0},
    {P::cancelling, {P::cancelling, P::idle}, 2},
    {P::failed, {}, 0},
};

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

bool transition_allowed(RecordingPhase from, RecordingPhase to) {
  if (to == P::failed) return !types::is_settled(from);
  for (const auto& row : kTransitions) {
    if (row.from == from) return std::find(row.to.begin(), row.to.begin() + row.count, to) != row.to.begin() + row.count;
  }
  // A phase without a row accepts no target but failed.
  return false;
}

const std::string& event_session_id(const NativeRecordingEvent& e) {
  return std::visit([](const auto& ev) -> const std::string& { return ev.session_id; }, e);
}

RecordingStateMachine::RecordingStateMachine(std::string session_id, types::RecordingSettings settings) {
  state_.session_id = std::move(session_id);
  state_.phase = P::starting;
  state_.settings = std::move(settings);
}

std::expected<void, RecordingTransitionError> RecordingStateMachine::apply(const NativeRecordingEvent& e) {
  if (event_session_id(e) != state_.session_id) return std::unexpected(SessionMismatch{});

  // Health outside recording is dropped yet reported as success, so a late reading is no error.
  if (const auto* health = std::get_if<event::HealthChanged>(&e)) {
    if (state_.phase == P::recording) state_.health = health->health;
    return {};
  }

  const P target = std::visit(Overloaded{
                                  [](const event::HealthChanged&) { return P::recording; },  // handled above
                                  [](const event::StateChanged& s) { return s.phase; },
                                  [](const event::Completed&) { return P::completed; },
                                  [this](const event::SegmentFinalized&) { return state_.phase; },
                                  [](const event::Failed&) { return P::failed; },
                                  [](const event::Cancelled&) { return P::idle; },
                              },
                              e);
  const bool allowed = transition_allowed(state_.phase, target);
  if (!allowed) return std::unexpected(InvalidTransition{state_.phase});

  // Durations only grow: with 5000 ms held, a segment reporting 4800 leaves 5000.
  std::visit(Overloaded{
                 [](const event::HealthChanged&) {},
                 [this](const event::StateChanged& s) {
                   state_.active_duration_ms = std::max(state_.active_duration_ms, s.active_duration_ms);
                 },
                 [this](const event::Completed& c) {
                   state_.active_duration_ms = std::max(state_.active_duration_ms, c.capture.clock.program_duration_ms);
                   state_.result = c.capture;
                 },
                 [this](const event::SegmentFinalized& s) {
                   state_.active_duration_ms = std::max(state_.active_duration_ms, s.active_duration_ms);
                 },
                 [this](const event::Failed& f) { state_.error = f.error; },
                 [](const event::Cancelled&) {},
             },
             e);
  state_.phase = target;
  // Health survives only an event that ends in recording; any other phase clears it.
  if (state_.phase != P::recording) state_.health.reset();
  return {};
}

}  // namespace velmora::recording::state_machine
