#pragma once
// The phases of a recording screen stream: started once, on a thread of its
// own; stopped once, the stop's completion running when that thread is done;
// or ended on its own, the delegate told why. `wake` is called, with no lock
// of the lifecycle held, whenever the thread should look at stopping() again.

#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "recording/recording_screen_stream.h"

namespace velmora::native::linux_platform {

class StreamLifecycle {
 public:
  explicit StreamLifecycle(std::function<void()> wake) : wake_(std::move(wake)) {}
  StreamLifecycle(const StreamLifecycle&) = delete;
  StreamLifecycle& operator=(const StreamLifecycle&) = delete;
  ~StreamLifecycle() { end(); }

  // Runs `run(completion)` on the stream's thread; fails `completion` at once
  // when the stream was started before.
  void start(recording::StreamCompletion completion, std::function<void(recording::StreamCompletion)> run);
  // Fails `completion` at once when the stream is not starting or running.
  void stop(recording::StreamCompletion completion);
  // The thread's first frame can be made.
  void mark_running();
  bool stopping() const;
  // The thread's last act: a stop's completion runs, or else the delegate
  // hears `reason`, if any.
  void finish(std::optional<recording::ScreenStreamStopReason> reason, recording::ScreenStreamDelegate* delegate);
  // Asks a running thread to stop and waits for it; the owner calls this
  // before its own members go. Detaches when called on that thread itself.
  void end();

 private:
  enum class Phase { idle, starting, running, stopping, stopped, failed };

  const std::function<void()> wake_;
  mutable std::mutex mutex_;  // guards phase_, stop_completion_
  Phase phase_ = Phase::idle;
  recording::StreamCompletion stop_completion_;
  std::thread thread_;
};

}  // namespace velmora::native::linux_platform
