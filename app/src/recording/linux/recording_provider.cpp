/*
 * Starts the recorder process, sends it control lines and turns its reports into changes of phase,
 * manifest and snapshot. A start reserves its place, creates the session folder, writes the
 * request, launches the helper and installs the recording; the event loop then calls apply_event
 * for each decoded report and process_ended at the end. Changes to the active recording and its
 * manifest are made under the runtime lock, and snapshots are announced after it is released.
 * Status queries read the actor's published view instead.
 */
#include "recording/linux/recording_provider.h"

#include <unistd.h>

#include <algorithm>
#include <limits>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "recording/linux/change_pattern.h"
#include "recording/linux/recorder_event_loop.h"
#include "recording/linux/recording_request.h"
#include "recording/recording_state.h"

namespace velmora::recording::linux {

namespace event = state_machine::event;
using E = RecordingProviderError;
using state_machine::NativeRecordingEvent;
using types::RecordingPhase;
using types::RecordingSnapshot;

namespace {

// A health report must name exactly the sources the recording's settings record.
bool health_matches_settings(const event::HealthChanged& e, const types::RecordingSettings& settings) {
  // Compared both ways: a source that is recorded but not reported fails, and so does one reported
  // but not recorded, such as a camera value when the settings have the camera off.
  return e.health.microphone.has_value() == settings.microphone &&
         e.health.system_audio.has_value() == settings.system_audio && e.health.camera.has_value() == settings.camera;
}

// The recorder reads its standard input only once it has started, and reports
// its start first; a cancel sent before that must not turn the start report
// into a failure.
bool start_report_during_cancel(RecordingPhase current, const NativeRecordingEvent& e) {
  const auto* changed = std::get_if<event::StateChanged>(&e);
  return current == RecordingPhase::cancelling && changed &&
         (changed->phase == RecordingPhase::starting || changed->phase == RecordingPhase::recording ||
          changed->phase == RecordingPhase::paused);
}

// Takes the present phase and the one the command would enter: paused to resuming passes,
// recording to resuming does not. A starting recorder can only be cancelled. In the waiting phases
// nothing is accepted until the recorder has reported.
bool send_allowed(RecordingPhase from, RecordingPhase entered) {
  switch (from) {
    case RecordingPhase::recording:
      return entered == RecordingPhase::pausing || entered == RecordingPhase::stopping ||
             entered == RecordingPhase::cancelling;
    case RecordingPhase::paused:
      return entered == RecordingPhase::resuming || entered == RecordingPhase::stopping ||
             entered == RecordingPhase::cancelling;
    case RecordingPhase::starting: return entered == RecordingPhase::cancelling;
    default: return false;
  }
}

}  // namespace

// The object must be owned by a shared pointer from the start, because spawn_event_loop calls
// shared_from_this.
std::shared_ptr<LinuxRecordingProvider> LinuxRecordingProvider::create(
    ProviderHost host, std::shared_ptr<session::RecordingSessionStore> store) {
  return std::shared_ptr<LinuxRecordingProvider>(new LinuxRecordingProvider(std::move(host), std::move(store)));
}

// The actor is built from the member `store_`, as the parameter has been moved from by then;
// `store_` therefore has to be declared before `actor_` in the class.
LinuxRecordingProvider::LinuxRecordingProvider(ProviderHost host, std::shared_ptr<session::RecordingSessionStore> store)
    : host_(std::move(host)), store_(std::move(store)), actor_(std::make_shared<RecordingSessionActor>(store_)) {
  if (!host_.now) host_.now = [] { return Clock::now(); };
}

// A host sink gets the line without a line feed; standard error gets one added.
void LinuxRecordingProvider::diagnostic(std::string_view line) const {
  if (host_.diagnostic) {
    host_.diagnostic(line);
    return;
  }
  std::string out(line);
  out.push_back('\n');
  // One write, so lines of concurrent writers do not interleave; unchecked.
  [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, out.data(), out.size());
}

// Does nothing once the state or its desktop is gone. The general state change goes out first,
// then the event for a completed or failed recording with the same payload.
void LinuxRecordingProvider::announce(const RecordingSnapshot& snapshot) const {
  auto state = host_.state.lock();
  auto shell = state ? state->desktop() : nullptr;
  if (!shell) return;
  const core::json::Json payload = types::to_json(snapshot);
  shell->emit("recording-state-changed", payload);
  if (snapshot.phase == RecordingPhase::completed) shell->emit("recording-completed", payload);
  if (snapshot.phase == RecordingPhase::failed) shell->emit("recording-failed", payload);
}

void LinuxRecordingProvider::record_stop_duration(Clock::duration elapsed) const {
  if (auto state = host_.state.lock())
    state->metrics.record_duration(bridge::MetricOperation::recording_stop,
                                   std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed));
}

// A broken view is an error, while no recording at all is a success holding an empty value;
// callers must tell the two apart.
ProviderResult<std::optional<RecordingSnapshot>> LinuxRecordingProvider::status() const {
  auto view = actor_->published();
  if (view->broken) return std::unexpected(E::session_unavailable);
  return view->snapshot;
}

// Here a broken view reads the same as no live session, unlike in `status`.
std::optional<std::string> LinuxRecordingProvider::live_session() const {
  auto view = actor_->published();
  return view->broken ? std::nullopt : view->live_session;
}

// Each failure undoes what came before it: first just the reservation, then the folder as well,
// and after the launch the process too.
ProviderResult<RecordingSnapshot> LinuxRecordingProvider::start_session(const platform::types::CaptureRequest& target,
                                                                        const types::RecordingSettings& settings) {
  // Taken before any file or process exists, so a refused start leaves nothing to clean up.
  if (auto reserved = actor_->reserve_start(); !reserved) return std::unexpected(reserved.error());

  auto created = store_->create(target, settings);
  if (!created) {
    actor_->release_start_reservation();
    return std::unexpected(E::persistence);
  }
  // Copied out because the paths are moved into the active recording below, while the undo step
  // and the event loop still need the identifier.
  const std::string session_id = created->paths.session_id;
  auto undo_folder = [&](E error) -> ProviderResult<RecordingSnapshot> {
    (void)store_->discard(session_id);
    actor_->release_start_reservation();
    return std::unexpected(error);
  };

  auto request = write_recording_request(session_id, target, created->paths.session_dir, settings);
  if (!request) return undo_folder(E::invalid_request);

  // The state is held just long enough to read the helper's path and let go before the launch. An
  // empty path, standing for a missing state, and a relative one are both refused.
  auto state = host_.state.lock();
  const std::filesystem::path helper = state ? state->helper.path() : std::filesystem::path();
  state.reset();
  if (helper.empty() || !helper.is_absolute() || !host_.executor) return undo_folder(E::helper_unavailable);
  // Needed before the first control line: writing to a recorder that has already gone would
  // otherwise raise SIGPIPE and by default end the whole application, instead of returning an
  // error.
  core::child_process::ignore_sigpipe();
  auto spawned = core::child_process::spawn_streaming(host_.executor,
                                                      {helper.string(), recorder_arguments(*request)});
  if (!spawned) return undo_folder(E::helper_unavailable);

  state_machine::RecordingStateMachine machine(session_id, settings);
  // Taken now, because the machine is moved into the active recording next.
  const RecordingSnapshot first = machine.snapshot();
  const std::string session_dir = created->paths.session_dir;
  ActiveRecording started{std::move(machine),
                          std::move(created->manifest),
                          std::move(created->paths),
                          std::nullopt,
                          std::nullopt,
                          RecorderProcess(spawned->process, std::move(spawned->stdin_fd)),
                          host_.now()};
  // The process handle was copied into the recording, not moved, so it can still be killed here if
  // the installation is refused.
  if (auto installed = actor_->install_started(std::move(started)); !installed) {
    spawned->process->kill();
    return undo_folder(installed.error());
  }
  // Announced before the loop runs, so that no change the recorder reports can
  // reach a window ahead of the recording's first snapshot.
  announce(first);
  spawn_event_loop(session_id, session_dir, std::move(spawned->events));
  return first;
}

// Checks the phase, writes the command to the recorder and enters the waiting phase, all in one
// locked step, so no report can be applied in between. The recorder's own report later completes
// the change through apply_event.
ProviderResult<RecordingSnapshot> LinuxRecordingProvider::send(std::string_view session_id,
                                                               protocol::RecordingControlAction action,
                                                               RecordingPhase entered) {
  auto sent = locked([&](RecordingRuntime& runtime) -> ProviderResult<RecordingSnapshot> {
    ActiveRecording* active = runtime.session(session_id);
    // A session whose recorder was killed or has ended may still be active, but it takes no more
    // commands.
    if (!active || !active->child) return std::unexpected(E::session_unavailable);
    if (!send_allowed(active->machine.phase(), entered)) return std::unexpected(E::invalid_transition);
    auto line = protocol::encode_recording_control_command(action, session_id);
    if (!line) return std::unexpected(E::protocol);
    // Written before any state changes, so a failed write leaves phase, deadlines and manifest as
    // they were.
    if (!active->child->write_line(*line)) return std::unexpected(E::helper_unavailable);
    const Clock::time_point now = host_.now();
    // Starts the stop deadline that the event loop watches, and the stop duration measured when
    // the completed report arrives.
    if (entered == RecordingPhase::stopping) active->stop_requested_at = now;
    active->machine.enter_control_phase(entered);
    active->manifest.state = entered;
    // The running stretch ends with the request; apply_event starts a new one when the recorder
    // reports recording again.
    active->recording_since.reset();
    active->phase_entered_at = now;
    // From here on an error does not take back the command or the phase in memory; the caller gets
    // the error and nothing is announced.
    if (!raise_manifest_revision(active->manifest)) return std::unexpected(E::persistence);
    if (!store_->persist(active->manifest)) return std::unexpected(E::persistence);
    // This number goes into the snapshot and is separate from the manifest's own revision raised
    // above.
    auto revision = next_revision(*active);
    if (!revision) return std::unexpected(E::session_unavailable);
    active->machine.set_revision(*revision);
    return active->machine.snapshot();
  });
  if (!sent) return std::unexpected(E::session_unavailable);
  if (!*sent) return std::unexpected(sent->error());
  announce(**sent);
  return std::move(**sent);
}

// The coroutine holds a shared pointer to the provider, which keeps it alive until the loop has
// finished.
void LinuxRecordingProvider::spawn_event_loop(std::string session_id, std::string session_folder,
                                              core::child_process::EventStream events) {
  asio::co_spawn(host_.executor,
                 run_recorder_event_loop(shared_from_this(), std::move(session_id), std::move(session_folder),
                                         std::move(events)),
                 asio::detached);
}

// Applies one report in two halves: phase, clocks, manifest and disk under the lock, then metrics,
// lock and marker files and the announcement without it. Besides the event loop, process_ended
// calls it with a failure of its own making.
ProviderResult<void> LinuxRecordingProvider::apply_event(const NativeRecordingEvent& e) {
  const std::string session_id = state_machine::event_session_id(e);
  struct Applied {
    std::optional<RecordingSnapshot> snapshot;  // none: nothing changed, nothing to announce
    // Set only when a completed report answers an earlier stop request.
    std::optional<Clock::duration> stop_elapsed;
    bool discarded = false;
    // A failure whose manifest could not be written (a full disk): it is
    // announced all the same, or the bar would go on showing a live clock
    // for a recording that has ended.
    bool unsaved = false;
  };
  auto applied = locked([&](RecordingRuntime& runtime) -> ProviderResult<Applied> {
    ActiveRecording* active = runtime.session(session_id);
    if (!active) return std::unexpected(E::session_unavailable);
    if (const auto* health = std::get_if<event::HealthChanged>(&e);
        health && !health_matches_settings(*health, active->manifest.settings))
      return std::unexpected(E::protocol);
    const RecordingPhase before = active->machine.phase();
    if (start_report_during_cancel(before, e)) return Applied{};
    // The machine decides whether the report fits the phase; a refusal returns before the manifest
    // is touched.
    if (!active->machine.apply(e)) return std::unexpected(E::invalid_transition);

    const Clock::time_point now = host_.now();
    const RecordingPhase after = active->machine.phase();
    active->manifest.state = after;
    active->manifest.active_duration_ms = active->machine.active_duration_ms();
    // The stretch starts on entering the recording phase and is not restarted by later reports
    // within it: a health report 5 s in must not cost the next marker those 5 s.
    if (after != RecordingPhase::recording) active->recording_since.reset();
    else if (before != RecordingPhase::recording) active->recording_since = now;
    // Stays set through later phases, so a failure after a pause still counts as one with
    // something recorded.
    if (after == RecordingPhase::recording) active->recorded = true;
    // A report that leaves the phase as it was does not extend the deadline.
    if (after != before) active->phase_entered_at = now;

    Applied out;
    if (std::holds_alternative<event::Failed>(e) || std::holds_alternative<event::Cancelled>(e)) {
      active->stop_requested_at.reset();
    } else if (const auto* completed = std::get_if<event::Completed>(&e)) {
      if (!active->manifest.apply_completed_capture(completed->capture)) return std::unexpected(E::persistence);
      // Taken and cleared in one step, so a stop is measured once; a clock reading that is not
      // later gives zero, not a negative duration.
      if (auto requested = std::exchange(active->stop_requested_at, std::nullopt))
        out.stop_elapsed = now > *requested ? now - *requested : Clock::duration::zero();
    } else if (const auto* segment = std::get_if<event::SegmentFinalized>(&e)) {
      auto& segments = active->manifest.segments;
      // A segment index may occur once in a recording; a repeat is a protocol error and is not
      // added to the manifest.
      if (std::ranges::any_of(segments, [&](const auto& s) { return s.index == segment->index; }))
        return std::unexpected(E::protocol);
      segments.push_back({segment->index, segment->path, segment->duration_ms, segment->size_bytes});
    }

    // A start that failed before its first frame recorded nothing: its
    // folder would only be quarantined by the next start, so it goes now.
    out.discarded = std::holds_alternative<event::Failed>(e) && !active->recorded && active->manifest.segments.empty();
    // Once set it stays set, because process_ended reads it after the recorder has gone.
    active->discarded = active->discarded || out.discarded;

    RecordingSnapshot snapshot = active->machine.snapshot();
    // Health reports skip the disk but still get a new snapshot revision and are announced.
    if (!std::holds_alternative<event::HealthChanged>(e)) {
      const bool saved =
          raise_manifest_revision(active->manifest) &&
          (std::holds_alternative<event::Cancelled>(e) || out.discarded ? store_->discard(session_id).has_value()
                                                                        : store_->persist(active->manifest).has_value());
      // Outside the failed phase, an unsuccessful write or discard ends here with no announcement;
      // a failed recording carries on to be shown.
      if (!saved && after != RecordingPhase::failed) return std::unexpected(E::persistence);
      out.unsaved = !saved;
    }
    auto revision = next_revision(*active);
    if (!revision) return std::unexpected(E::session_unavailable);
    active->machine.set_revision(*revision);
    // The snapshot was taken before the machine got its new revision, so the number is set on the
    // copy as well.
    snapshot.revision = *revision;
    out.snapshot = std::move(snapshot);
    return out;
  });
  if (!applied) return std::unexpected(E::session_unavailable);
  if (!*applied) return std::unexpected(applied->error());
  // The start report ignored during a cancel ends here, as a success with nothing to announce.
  if (!(*applied)->snapshot) return {};
  const RecordingSnapshot& snapshot = *(*applied)->snapshot;
  if (auto elapsed = (*applied)->stop_elapsed) record_stop_duration(*elapsed);

  // A discarded folder has no lock or marker left to change.
  const bool kept = !(*applied)->discarded;
  const bool recoverable_failure =
      snapshot.phase == RecordingPhase::failed && snapshot.error && snapshot.error->recoverable;
  if (kept && recoverable_failure) {
    // The marker is written before the lock is cleared, and a failed marker leaves the lock in
    // place, so the folder does not lose both signs of an interrupted recording.
    const bool marked = store_->mark_recovery_pending(session_id) && store_->clear_active_lock(session_id);
    if (!marked || (*applied)->unsaved) {
      announce(snapshot);
      return std::unexpected(E::persistence);
    }
  } else if ((*applied)->unsaved) {
    // The folder keeps its lock: the next start finds the segments as an
    // interrupted recording rather than as a failure on record.
    announce(snapshot);
    return std::unexpected(E::persistence);
  } else if (kept && types::is_settled(snapshot.phase)) {
    (void)store_->clear_active_lock(session_id);
    (void)store_->clear_recovery_marker(session_id);
    // Runs after the completed manifest has been persisted above; the dropped result means that a
    // failed checkpoint does not undo the completion.
    if (snapshot.phase == RecordingPhase::completed) (void)store_->checkpoint_completed_event_journal(session_id);
  }
  announce(snapshot);
  return {};
}

// Settles a recording whose recorder has gone. The lock is released between the steps, so the
// session is looked up anew in each.
void LinuxRecordingProvider::process_ended(std::string_view session_id) {
  struct Ended {
    RecordingPhase phase;
    bool discarded;
  };
  auto ended = locked([&](RecordingRuntime& runtime) -> std::optional<Ended> {
    const ActiveRecording* active = runtime.session(session_id);
    if (!active) return std::nullopt;
    return Ended{active->machine.phase(), active->discarded};
  });
  // A broken lock skips to the last step; a session that is no longer active needs nothing more.
  if (ended) {
    if (!*ended) return;
    // Discarded a second time because the recorder may still have been running, and writing, when
    // its failure report removed the folder.
    if ((*ended)->discarded) (void)store_->discard(session_id);
    if (!types::is_settled((*ended)->phase)) {
      // Marked recoverable, so that apply_event keeps a folder with recorded material for
      // recovery; if nothing was recorded, the same call discards it.
      event::Failed failed{std::string(session_id),
                           {"recordingFailed", "The native recording process stopped unexpectedly.", true}};
      if (!apply_event(failed)) {
        (void)store_->mark_recovery_pending(session_id);
        (void)store_->clear_active_lock(session_id);
      }
    }
  }
  // The child is dropped last, so the session still counts as having a recorder until its outcome
  // has been dealt with.
  locked([&](RecordingRuntime& runtime) {
    if (ActiveRecording* active = runtime.session(session_id)) active->child.reset();
    return true;
  });
}

ProviderResult<core::json::Json> LinuxRecordingProvider::recovery_candidates() const {
  auto candidates = store_->discover_recovery_candidates();
  if (!candidates) return std::unexpected(E::persistence);
  // A session whose recorder still runs holds a valid lock, but offering to
  // recover or discard it would act on a recording under way.
  const std::optional<std::string> live = live_session();
  core::json::Json list = core::json::Json::array();
  for (const auto& candidate : *candidates) {
    if (live && candidate.manifest.session_id == *live) continue;
    auto json = session::to_json(candidate);
    // One candidate that cannot be converted fails the whole request, rather than being silently
    // missing from the list.
    if (!json) return std::unexpected(E::persistence);
    list.push_back(std::move(*json));
  }
  return list;
}

}  // namespace velmora::recording::linux
