#pragma once
// LinuxRecordingProvider: the one owner of the live screen recording. It keeps
// the installed recording (RecordingSessionActor), starts `velmora-native
// record`, applies the recorder's events to the state machine, the manifest and
// the journal, and announces every change to every window.
//
// Threads: every operation but status and live_session may be called from any
// thread but the GTK main thread (they write the session folder under the
// runtime lock). One event loop
// task per recorder process is the only caller of apply_event and
// process_ended for its recording.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>

#include "core/child_process.h"
#include "core/json.h"
#include "platform/types.h"
#include "recording/linux/recording_runtime.h"
#include "recording/protocol/event_line.h"
#include "recording/provider_error.h"
#include "recording/session/session_store.h"
#include "recording/state_machine.h"
#include "recording/types/snapshot.h"

namespace velmora::recording {
struct RecordingState;
}  // namespace velmora::recording

namespace velmora::recording::linux {

template <class T>
using ProviderResult = std::expected<T, RecordingProviderError>;

// The application as the provider reaches it.
struct ProviderHost {
  // Events to every window, the metrics ring and where velmora-native lies.
  // Without it nothing is announced and no recorder can start.
  std::weak_ptr<recording::RecordingState> state;
  // Where the recorder event loops run (the task pool).
  asio::any_io_executor executor;
  // The monotonic clock of deadlines, recording_since and the stop metric.
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
  // One diagnostic line without its line feed; standard error when unset.
  std::function<void(std::string_view)> diagnostic;
};

class LinuxRecordingProvider : public std::enable_shared_from_this<LinuxRecordingProvider> {
 public:
  static std::shared_ptr<LinuxRecordingProvider> create(ProviderHost host,
                                                        std::shared_ptr<session::RecordingSessionStore> store);

  const std::shared_ptr<session::RecordingSessionStore>& store() const { return store_; }
  RecordingSessionActor& actor() const { return *actor_; }

  // The installed recording's snapshot; none before the first start. Both
  // answer the last finished step's state without the runtime lock, so they
  // may be asked on the main thread.
  ProviderResult<std::optional<types::RecordingSnapshot>> status() const;
  // The session whose recorder process is still held, if any.
  std::optional<std::string> live_session() const;

  // The provider's half of a start: reserve, create the session folder, start
  // the recorder, install, start its event loop and announce the first
  // snapshot. A failure undoes what was done, in reverse order.
  ProviderResult<types::RecordingSnapshot> start_session(const platform::types::CaptureRequest& target,
                                                         const types::RecordingSettings& settings);

  // Writes one control line to the recorder and enters `entered` (pausing,
  // resuming, stopping or cancelling) until the recorder answers.
  ProviderResult<types::RecordingSnapshot> send(std::string_view session_id, protocol::RecordingControlAction action,
                                                types::RecordingPhase entered);

  // Starts the detached task that reads one recorder's output until it ends.
  void spawn_event_loop(std::string session_id, std::string session_folder, core::child_process::EventStream events);
  ProviderResult<void> apply_event(const state_machine::NativeRecordingEvent& event);
  // Called once by the event loop at its end.
  void process_ended(std::string_view session_id);

  // The recovery list, leaving out the session being recorded.
  ProviderResult<core::json::Json> recovery_candidates() const;

  void diagnostic(std::string_view line) const;
  Clock::time_point now() const { return host_.now(); }

  // Runs `step` under the runtime lock; none when it is (or by an exception
  // inside `step` becomes) broken. `step` must return a value.
  template <class F>
  auto locked(F&& step) const -> decltype(std::declval<RecordingSessionActor&>().with_runtime(step)) {
    try {
      return actor_->with_runtime(std::forward<F>(step));
    } catch (...) {
      return std::nullopt;
    }
  }

 private:
  LinuxRecordingProvider(ProviderHost host, std::shared_ptr<session::RecordingSessionStore> store);

  void announce(const types::RecordingSnapshot& snapshot) const;
  void record_stop_duration(Clock::duration elapsed) const;

  ProviderHost host_;
  std::shared_ptr<session::RecordingSessionStore> store_;
  std::shared_ptr<RecordingSessionActor> actor_;
};

}  // namespace velmora::recording::linux
