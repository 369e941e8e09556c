#pragma once
// MediaPreparations: the registry of an editor job kind that the web interface
// may cancel (narration, captions, exports), keyed by (session id, operation id).
//
// A cancel that arrives before its job is remembered for 60 s (at most 128 of
// them), so a job whose cancel overtook it is refused when it registers. At most
// four jobs of one registry run at a time. Every call holds the registry's lock
// only while it touches the map and the queue, so cancels may come from any
// thread while jobs run on the async runtime.

#include <chrono>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/async.h"
#include "core/poisonable_mutex.h"
#include "editor/commands/editor_errors.h"

namespace velmora::editor::commands {

inline constexpr std::size_t kMaxPreparationJobs = 4;
inline constexpr std::size_t kMaxEarlyCancels = 128;
inline constexpr std::chrono::seconds kEarlyCancelLifetime{60};

struct PreparationKey {
  std::string session_id;
  std::string operation_id;
  auto operator<=>(const PreparationKey&) const = default;
};

class MediaPreparations;

// A job's place in its registry; leaving it (on any way out of the job) frees
// the key.
class Registration {
 public:
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  Registration(Registration&& other) noexcept;
  Registration& operator=(Registration&&) = delete;
  ~Registration();

  const PreparationKey& key() const { return key_; }
  // Turns true when the job is cancelled; the job and its helper run watch it.
  const std::shared_ptr<core::async::CancellationSource>& signal() const { return signal_; }

 private:
  friend class MediaPreparations;
  Registration(PreparationKey key, MediaPreparations* registry, std::shared_ptr<core::async::CancellationSource> signal)
      : key_(std::move(key)), registry_(registry), signal_(std::move(signal)) {}

  PreparationKey key_;
  MediaPreparations* registry_;  // null once moved from
  std::shared_ptr<core::async::CancellationSource> signal_;
};

class MediaPreparations {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit MediaPreparations(Clock clock = [] { return std::chrono::steady_clock::now(); })
      : clock_(std::move(clock)) {}
  MediaPreparations(const MediaPreparations&) = delete;
  MediaPreparations& operator=(const MediaPreparations&) = delete;

  // Refused ("The recording is not a valid video editing source.") when four
  // jobs run, the key runs already, or it was cancelled in the last 60 s.
  std::expected<Registration, CommandError> register_job(PreparationKey key);
  // Sets the job's signal when it runs, and remembers the key either way.
  std::expected<void, CommandError> cancel(const PreparationKey& key);

  std::size_t early_cancel_count();

 private:
  friend class Registration;
  void release(const PreparationKey& key);

  struct EarlyCancel {
    PreparationKey key;
    std::chrono::steady_clock::time_point at;
  };
  struct State {
    std::map<PreparationKey, std::shared_ptr<core::async::CancellationSource>> jobs;
    std::deque<EarlyCancel> early_cancels;  // oldest first
  };
  static void forget_expired(State& state, std::chrono::steady_clock::time_point now);

  Clock clock_;
  core::PoisonableMutex<State> state_{{}};
};

}  // namespace velmora::editor::commands
