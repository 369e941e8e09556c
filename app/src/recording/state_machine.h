#pragma once
// The state of one recording session as the application sees it, and which
// recorder events may change it. Used only under the recording provider's lock.

#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "recording/types/snapshot.h"

namespace velmora::recording::state_machine {

using types::RecordingPhase;

namespace event {
struct HealthChanged {
  std::string session_id;
  types::RecordingHealth health;
};
struct StateChanged {
  std::string session_id;
  RecordingPhase phase;
  std::uint64_t active_duration_ms = 0;
};
struct Completed {
  std::string session_id;
  types::RecordedVideoPayload capture;
};
struct SegmentFinalized {
  std::string session_id;
  std::uint32_t index = 0;
  std::string path;
  std::uint64_t duration_ms = 0;
  std::uint64_t size_bytes = 0;
  std::uint64_t active_duration_ms = 0;
};
struct Failed {
  std::string session_id;
  types::RecordingErrorPayload error;
};
struct Cancelled {
  std::string session_id;
};
}  // namespace event

// One decoded and validated recorder event.
using NativeRecordingEvent = std::variant<event::HealthChanged, event::StateChanged, event::Completed,
                                          event::SegmentFinalized, event::Failed, event::Cancelled>;

const std::string& event_session_id(const NativeRecordingEvent& e);

struct SessionMismatch {
  bool operator==(const SessionMismatch&) const = default;
};
struct InvalidTransition {
  RecordingPhase current;  // the phase the machine was in, not the one asked for
  bool operator==(const InvalidTransition&) const = default;
};
using RecordingTransitionError = std::variant<SessionMismatch, InvalidTransition>;

// Whether an accepted event may move `from` to `to` (the `failed` target aside).
bool transition_allowed(RecordingPhase from, RecordingPhase to);

class RecordingStateMachine {
 public:
  RecordingStateMachine(std::string session_id, types::RecordingSettings settings);

  // Applies one recorder event; on refusal nothing changes. Never touches the revision.
  std::expected<void, RecordingTransitionError> apply(const NativeRecordingEvent& event);

  types::RecordingSnapshot snapshot() const { return state_; }
  void set_markers(std::vector<types::RecordingMarker> markers) { state_.markers = std::move(markers); }
  void set_rejected_ranges(std::vector<types::RecordingRejectedRange> ranges) {
    state_.rejected_ranges = std::move(ranges);
  }

  // Direct access for the provider: it owns the revision, and enters the phases
  // that wait for the recorder (pausing, resuming, stopping, cancelling) itself
  // once it has sent the matching control line, clearing the health.
  const std::string& session_id() const { return state_.session_id; }
  RecordingPhase phase() const { return state_.phase; }
  std::uint64_t active_duration_ms() const { return state_.active_duration_ms; }
  std::uint64_t revision() const { return state_.revision; }
  void set_revision(std::uint64_t revision) { state_.revision = revision; }
  void enter_control_phase(RecordingPhase phase) {
    state_.phase = phase;
    state_.health.reset();
  }

 private:
  types::RecordingSnapshot state_;
};

}  // namespace velmora::recording::state_machine
