// Markers and retakes of LinuxRecordingProvider. Each change of the active
// recording is made under the runtime lock, written with the manifest and
// announced after the lock is released; a failed write keeps the change in
// memory and announces nothing.

#include <algorithm>

#include "core/uuid.h"
#include "recording/linux/change_pattern.h"
#include "recording/linux/marker_rules.h"
#include "recording/linux/recording_controls.h"
#include "recording/recording_state.h"

namespace velmora::recording::linux {

using E = RecordingProviderError;
using types::RecordingMarker;
using types::RecordingPhase;
using types::RecordingRejectedRange;
using types::RecordingSnapshot;

namespace {

// Pairs the caller's answer with the snapshot taken in the same locked step, so that the
// announcement made after the lock is released shows this change and not a later one.
template <class T>
struct Announced {
  T value;
  RecordingSnapshot snapshot;
};

// The outcome of a locked step, with a broken lock as SessionUnavailable.
template <class T>
ProviderResult<T> unlocked(std::optional<ProviderResult<T>>&& outcome) {
  if (!outcome) return std::unexpected(E::session_unavailable);
  return std::move(*outcome);
}

}  // namespace

// The function holds the state weakly, so keeping it does not keep the state alive; once the state
// is gone, or while it has no desktop, a call does nothing.
Announce announce_to(std::weak_ptr<velmora::recording::RecordingState> state) {
  return [state = std::move(state)](const RecordingSnapshot& snapshot) {
    auto live = state.lock();
    auto shell = live ? live->desktop() : nullptr;
    if (shell) shell->emit("recording-state-changed", types::to_json(snapshot));
  };
}

// Settles the label first, then in one locked step checks the phase and the limit, adds the marker
// and commits the manifest. The snapshot is announced only when that whole step succeeded.
ProviderResult<RecordingMarker> mark(LinuxRecordingProvider& provider, const Announce& announce,
                                     std::string_view session_id, types::RecordingMarkerKind kind,
                                     std::optional<std::string> label) {
  auto kept = marker_label(kind, std::move(label));
  if (!kept) return std::unexpected(kept.error());
  auto marked = unlocked(provider.locked([&](RecordingRuntime& runtime) -> ProviderResult<Announced<RecordingMarker>> {
    ActiveRecording* active = runtime.session(session_id);
    if (!active) return std::unexpected(E::session_unavailable);
    const RecordingPhase phase = active->machine.phase();
    if (phase != RecordingPhase::recording && phase != RecordingPhase::paused)
      return std::unexpected(E::invalid_transition);
    // Tested before the list is touched, so a full list is refused unchanged.
    if (active->manifest.markers.size() >= kMaxMarkers) return std::unexpected(E::invalid_request);
    // The start of the running stretch is absent while paused, so a marker set then adds zero.
    // While recording, 12,000 ms kept and 3 s since the resume place the marker at 15,000 ms.
    const auto since = active->recording_since ? provider.now() - *active->recording_since : Clock::duration::zero();
    RecordingMarker marker{core::Uuid::v4().to_string(),
                           marker_timestamp_ms(active->manifest.active_duration_ms,
                                               std::chrono::duration_cast<std::chrono::nanoseconds>(since)),
                           kind, std::move(*kept)};
    // The list gets a copy, because the marker itself is moved into the answer below.
    insert_marker(active->manifest.markers, marker);
    // The machine is given the same list before the commit returns a snapshot; left out, manifest
    // and machine would disagree about the markers.
    active->machine.set_markers(active->manifest.markers);
    auto snapshot = commit_change(*active, *provider.store());
    if (!snapshot) return std::unexpected(snapshot.error());
    return Announced<RecordingMarker>{std::move(marker), std::move(*snapshot)};
  }));
  if (!marked) return std::unexpected(marked.error());
  // An empty function is accepted and means that nobody is told.
  if (announce) announce(marked->snapshot);
  return std::move(marked->value);
}

// The result of the locked step has two layers: an empty outer one is a broken lock and an error,
// an empty inner one means that the session is not the active one. Only the second leads on to the
// stored recording.
ProviderResult<std::vector<RecordingMarker>> markers(const LinuxRecordingProvider& provider,
                                                     std::string_view session_id) {
  auto active = provider.locked([&](RecordingRuntime& runtime) -> std::optional<std::vector<RecordingMarker>> {
    if (const ActiveRecording* a = runtime.session(session_id)) return a->manifest.markers;
    return std::nullopt;
  });
  if (!active) return std::unexpected(E::session_unavailable);
  if (*active) return std::move(**active);
  // Read after the lock is released, so loading from disk does not hold up the recorder's events.
  auto stored = provider.store()->load_completed(session_id);
  if (!stored) return std::unexpected(E::persistence);
  return std::move(stored->manifest.markers);
}

// Takes the same path as `markers`: a copy made under the lock for the active session, otherwise
// the list of the stored completed recording.
ProviderResult<std::vector<RecordingRejectedRange>> rejected_ranges(const LinuxRecordingProvider& provider,
                                                                    std::string_view session_id) {
  auto active = provider.locked([&](RecordingRuntime& runtime) -> std::optional<std::vector<RecordingRejectedRange>> {
    if (const ActiveRecording* a = runtime.session(session_id)) return a->manifest.rejected_ranges;
    return std::nullopt;
  });
  if (!active) return std::unexpected(E::session_unavailable);
  if (*active) return std::move(**active);
  auto stored = provider.store()->load_completed(session_id);
  if (!stored) return std::unexpected(E::persistence);
  return std::move(stored->manifest.rejected_ranges);
}

// Works on the active recording under the lock, or else on a stored completed one, which is
// loaded, changed and written back. An identifier that matches no marker is an invalid request in
// both cases, and nothing is written.
ProviderResult<void> remove_marker(LinuxRecordingProvider& provider, std::string_view session_id,
                                   std::string_view marker_id) {
  auto by_id = [&](const RecordingMarker& m) { return m.id == marker_id; };
  // None when the session is not the active one.
  auto on_active = provider.locked([&](RecordingRuntime& runtime) -> std::optional<ProviderResult<void>> {
    ActiveRecording* active = runtime.session(session_id);
    if (!active) return std::nullopt;
    if (std::erase_if(active->manifest.markers, by_id) == 0) return std::unexpected(E::invalid_request);
    active->machine.set_markers(active->manifest.markers);
    // Removal is not announced: the page that asked already shows the list.
    auto snapshot = commit_change(*active, *provider.store());
    if (!snapshot) return std::unexpected(snapshot.error());
    return ProviderResult<void>{};
  });
  if (!on_active) return std::unexpected(E::session_unavailable);
  // Success or error, the active session's answer is final; an error there does not fall through
  // to the stored copy.
  if (*on_active) return std::move(**on_active);

  auto stored = provider.store()->load_completed(session_id);
  if (!stored) return std::unexpected(E::persistence);
  session::RecordingManifest& manifest = stored->manifest;
  // The change touches just the loaded copy until persist succeeds, so a return before that leaves
  // the stored list as it was.
  if (std::erase_if(manifest.markers, by_id) == 0) return std::unexpected(E::invalid_request);
  // A manifest at revision 0 has no journal to follow; it is rewritten in place.
  if (manifest.revision != 0 && !raise_manifest_revision(manifest)) return std::unexpected(E::persistence);
  if (!provider.store()->persist(manifest)) return std::unexpected(E::persistence);
  return {};
}

// Works out the stretch to reject from the markers and the active duration, then either finds it
// already listed or adds it. The phase must be paused, which keeps the recorded duration from
// moving on during the request.
ProviderResult<RecordingRejectedRange> prepare_retake(LinuxRecordingProvider& provider, const Announce& announce,
                                                      std::string_view session_id) {
  auto prepared = unlocked(provider.locked([&](RecordingRuntime& runtime) -> ProviderResult<Announced<RecordingRejectedRange>> {
    ActiveRecording* active = runtime.session(session_id);
    if (!active) return std::unexpected(E::session_unavailable);
    if (active->machine.phase() != RecordingPhase::paused) return std::unexpected(E::invalid_transition);
    auto& ranges = active->manifest.rejected_ranges;
    const RetakeBounds bounds = retake_bounds(active->manifest.markers, active->manifest.active_duration_ms);
    // Looked for before the length and count limits, so repeating a request still succeeds when
    // the list is full. Both ends must match; a range that shares just its start is a different
    // one.
    auto same = std::ranges::find_if(ranges, [&](const RecordingRejectedRange& r) {
      return r.start_ms == bounds.start_ms && r.end_ms == bounds.end_ms;
    });
    if (same != ranges.end()) {
      RecordingRejectedRange existing = *same;
      // Nothing changed on the list, so the snapshot is refreshed without a manifest write.
      auto snapshot = refresh_revision(*active);
      if (!snapshot) return std::unexpected(snapshot.error());
      return Announced<RecordingRejectedRange>{std::move(existing), std::move(*snapshot)};
    }
    // The values are unsigned: a start of 5,000 and an end of 4,000 must give 0, since a plain
    // subtraction would wrap to a huge length and pass the minimum.
    const std::uint64_t length = bounds.end_ms > bounds.start_ms ? bounds.end_ms - bounds.start_ms : 0;
    if (length < kMinRetakeMs || ranges.size() >= kMaxRejectedRanges) return std::unexpected(E::invalid_request);
    RecordingRejectedRange range{core::Uuid::v4().to_string(), bounds.start_ms, bounds.end_ms};
    // A copy goes on the list; the original is returned to the caller.
    ranges.push_back(range);
    active->machine.set_rejected_ranges(ranges);
    auto snapshot = commit_change(*active, *provider.store());
    if (!snapshot) return std::unexpected(snapshot.error());
    return Announced<RecordingRejectedRange>{std::move(range), std::move(*snapshot)};
  }));
  if (!prepared) return std::unexpected(prepared.error());
  if (announce) announce(prepared->snapshot);
  return std::move(prepared->value);
}

// A text that is no UUID is refused before the lock is taken. A well-formed identifier that
// matches no range is not an error: the caller gets a refreshed snapshot, which is announced too,
// so undoing twice is harmless.
ProviderResult<RecordingSnapshot> undo_retake(LinuxRecordingProvider& provider, const Announce& announce,
                                              std::string_view session_id, std::string_view range_id) {
  if (!core::Uuid::parse(range_id)) return std::unexpected(E::invalid_request);
  auto undone = unlocked(provider.locked([&](RecordingRuntime& runtime) -> ProviderResult<RecordingSnapshot> {
    ActiveRecording* active = runtime.session(session_id);
    if (!active) return std::unexpected(E::session_unavailable);
    if (active->machine.phase() != RecordingPhase::paused) return std::unexpected(E::invalid_transition);
    auto& ranges = active->manifest.rejected_ranges;
    // Byte for byte: another letter case or notation of the same UUID matches nothing.
    if (std::erase_if(ranges, [&](const RecordingRejectedRange& r) { return r.id == range_id; }) == 0)
      return refresh_revision(*active);
    // As with markers, the machine takes the shortened list before the commit produces the
    // snapshot.
    active->machine.set_rejected_ranges(ranges);
    return commit_change(*active, *provider.store());
  }));
  if (!undone) return std::unexpected(undone.error());
  if (announce) announce(*undone);
  return std::move(*undone);
}

}  // namespace velmora::recording::linux
