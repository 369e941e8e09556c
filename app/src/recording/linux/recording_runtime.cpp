/*
 * Guards the one installed recording and the reservation that lets a single start proceed at a
 * time. A start calls reserve_start, then either install_started, which uses the reservation up,
 * or release_start_reservation when it fails. These steps run through with_runtime, which calls
 * publish at the end of each, so readers of published see the new state without waiting for the
 * runtime lock.
 */
#include "recording/linux/recording_runtime.h"

#include <algorithm>

namespace velmora::recording::linux {

using types::is_settled;

void RecorderProcess::kill() const {
  if (process_) process_->kill();
}

bool RecorderProcess::write_line(std::string_view line) const {
  // Without a standard input nothing is written and the answer is false.
  return stdin_ && core::child_process::write_all(stdin_.get(), line).has_value();
}

std::expected<void, RecordingProviderError> RecordingSessionActor::reserve_start() {
  auto reserved = with_runtime([](RecordingRuntime& runtime) {
    // A settled recording does not block a new start; it stays installed until install_started
    // replaces it.
    if (runtime.start_reserved || (runtime.active && !is_settled(runtime.active->machine.phase()))) return false;
    runtime.start_reserved = true;
    return true;
  });
  if (!reserved) return std::unexpected(RecordingProviderError::session_unavailable);
  if (!*reserved) return std::unexpected(RecordingProviderError::busy);
  return {};
}

std::expected<void, RecordingProviderError> RecordingSessionActor::start_allowed() {
  auto free = with_runtime([](RecordingRuntime& runtime) {
    return !runtime.start_reserved && !(runtime.active && !is_settled(runtime.active->machine.phase()));
  });
  if (!free) return std::unexpected(RecordingProviderError::session_unavailable);
  if (!*free) return std::unexpected(RecordingProviderError::busy);
  return {};
}

std::expected<void, RecordingProviderError> RecordingSessionActor::install_started(ActiveRecording&& started) {
  auto installed = with_runtime([&](RecordingRuntime& runtime) {
    // This comes before `started` is moved from, so a refused caller still owns its recorder.
    if (!runtime.start_reserved) return false;
    runtime.active.reset();
    runtime.active.emplace(std::move(started));
    runtime.start_reserved = false;
    return true;
  });
  if (!installed || !*installed) return std::unexpected(RecordingProviderError::session_unavailable);
  return {};
}

void RecordingSessionActor::release_start_reservation() {
  with_runtime([](RecordingRuntime& runtime) { runtime.start_reserved = false; });
}

// Runs while the runtime lock is held, so published_mutex_ is always the inner lock here. The view
// is built before that mutex is taken, which keeps readers waiting for no more than a pointer
// swap.
void RecordingSessionActor::publish(const RecordingRuntime& runtime, bool broken) {
  auto view = std::make_shared<PublishedRuntime>();
  view->broken = broken;
  // After an exception the runtime may be half changed, so nothing is read from it and the view
  // carries just the broken flag.
  if (!broken && runtime.active) {
    view->snapshot = runtime.active->machine.snapshot();
    if (runtime.active->child) view->live_session = runtime.active->paths.session_id;
  }
  std::lock_guard lock(published_mutex_);
  published_ = std::move(view);
}

std::shared_ptr<const PublishedRuntime> RecordingSessionActor::published() const {
  std::lock_guard lock(published_mutex_);
  return published_;
}

std::uint64_t stop_deadline_seconds(std::uint64_t active_duration_ms) {
  // 25,000 ms gives 2 + 120 = 122 s; from 70,800,000 ms on, the first term stays at 7,080 and the
  // sum at 7,200.
  return std::min<std::uint64_t>(active_duration_ms / 10'000, 7'080) + 120;
}

std::uint64_t elapsed_seconds(Clock::time_point since, Clock::time_point now) {
  // A negative difference would wrap to a huge number in the unsigned cast below. Fractions are
  // cut off: 2.9 s counts as 2.
  if (now <= since) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - since).count());
}

}  // namespace velmora::recording::linux
