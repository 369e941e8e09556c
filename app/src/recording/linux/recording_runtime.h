#pragma once
// The one live recording of the application and the lock that guards it.
//
// Lock rules: the runtime lock is a blocking mutex held for one step only. It
// is taken before any lock of the session store and never while one is held,
// never across an await, and events are emitted and metrics recorded only after
// it is released. A step that leaves it by an exception breaks it for good:
// every later step reports SessionUnavailable.

#include <chrono>
#include <cstdint>
#include <exception>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/child_process.h"
#include "core/poisonable_mutex.h"
#include "recording/provider_error.h"
#include "recording/session/session_store.h"
#include "recording/state_machine.h"

namespace velmora::recording::linux {

using Clock = std::chrono::steady_clock;

// The handle of a running `velmora-native record`: its standard input and a
// kill. Dropping it closes the recorder's standard input; it never waits.
class RecorderProcess {
 public:
  RecorderProcess(std::shared_ptr<core::child_process::Process> process, core::UniqueFd stdin_fd)
      : process_(std::move(process)), stdin_(std::move(stdin_fd)) {}

  // SIGKILL to the recorder's process group; the event loop's reader reaps it.
  void kill() const;
  // Writes one whole control line; false when the recorder cannot take it.
  bool write_line(std::string_view line) const;

 private:
  std::shared_ptr<core::child_process::Process> process_;
  core::UniqueFd stdin_;
};

struct ActiveRecording {
  state_machine::RecordingStateMachine machine;
  // Every change written to disk is made here first.
  session::RecordingManifest manifest;
  // Its session identifier is the identity of the active recording.
  session::RecordingSessionPaths paths;
  std::optional<Clock::time_point> recording_since;
  std::optional<Clock::time_point> stop_requested_at;
  std::optional<RecorderProcess> child;
  // When the machine entered its current phase: a recorder that stays in a
  // phase waiting for it (starting, pausing, resuming, cancelling) too long is
  // given up on, as one that overruns its stop deadline is.
  Clock::time_point phase_entered_at{};
  // The recorder reported a written frame (it entered the recording phase)
  // at least once; a failure before that leaves nothing worth keeping.
  bool recorded = false;
  // Its folder was removed for a failure before the first frame; whatever the
  // ending recorder still wrote there goes when its process has ended.
  bool discarded = false;
};

struct RecordingRuntime {
  std::optional<ActiveRecording> active;
  bool start_reserved = false;

  // The active recording when it is the session named, byte for byte.
  ActiveRecording* session(std::string_view session_id) {
    return active && active->paths.session_id == session_id ? &*active : nullptr;
  }
};

// What readers of the recording's state see without the runtime lock: the
// state as the last finished step left it. Steps hold the lock across the
// manifest's fsyncs; a status read (a window, the tray, the main thread) must
// not wait for them.
struct PublishedRuntime {
  bool broken = false;
  std::optional<types::RecordingSnapshot> snapshot;  // none without an installed recording
  std::optional<std::string> live_session;           // the session whose recorder is held
};

class RecordingSessionActor {
 public:
  explicit RecordingSessionActor(std::shared_ptr<session::RecordingSessionStore> store) : store_(std::move(store)) {}

  const std::shared_ptr<session::RecordingSessionStore>& store() const { return store_; }

  // Runs `step` under the runtime lock; none when the lock is broken. What the
  // step leaves is published before the lock is released, so a reader never
  // sees steps out of order.
  template <class F>
  auto with_runtime(F&& step) {
    return runtime_.with_lock([this, &step](RecordingRuntime& runtime) -> decltype(auto) {
      struct Publish {
        RecordingSessionActor& actor;
        const RecordingRuntime& runtime;
        int exceptions_at_entry = std::uncaught_exceptions();
        ~Publish() { actor.publish(runtime, std::uncaught_exceptions() > exceptions_at_entry); }
      } publish{*this, runtime};
      return step(runtime);
    });
  }

  // The last published state; never waits for a step.
  std::shared_ptr<const PublishedRuntime> published() const;

  std::expected<void, RecordingProviderError> reserve_start();
  // What reserve_start would answer now, reserving nothing: a start looks
  // before it touches the windows and devices of a recording under way.
  std::expected<void, RecordingProviderError> start_allowed();
  // Installs `started` in place of a finished recording. On failure the
  // recording stays with the caller, who must kill its recorder and clean up.
  std::expected<void, RecordingProviderError> install_started(ActiveRecording&& started);
  void release_start_reservation();

 private:
  void publish(const RecordingRuntime& runtime, bool broken);

  std::shared_ptr<session::RecordingSessionStore> store_;
  core::PoisonableMutex<RecordingRuntime> runtime_{{}};
  mutable std::mutex published_mutex_;
  std::shared_ptr<const PublishedRuntime> published_ = std::make_shared<PublishedRuntime>();  // guarded by published_mutex_
};

// Seconds a recorder may take between the stop request and its end: 120 plus one
// for each full 10 s recorded, at most 7,200.
std::uint64_t stop_deadline_seconds(std::uint64_t active_duration_ms);
// Seconds a recorder may stay in starting, pausing, resuming or cancelling.
inline constexpr std::uint64_t kPhaseDeadlineSeconds = 120;
// Whole seconds from `since` to `now`, never negative.
std::uint64_t elapsed_seconds(Clock::time_point since, Clock::time_point now);

}  // namespace velmora::recording::linux
