/*
 * Moves a stream through its phases under one mutex and runs completions and the delegate only
 * once that lock is released. stop() and end() change the phase and wake the thread, which sees it
 * through stopping() and closes with finish().
 */
#include "linux/stream_lifecycle.h"

#include "linux/stream_output_slots.h"

namespace velmora::native::linux_platform {

void StreamLifecycle::start(recording::StreamCompletion completion,
                            std::function<void(recording::StreamCompletion)> run) {
  {
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::idle) {
      phase_ = Phase::starting;
      // The thread is made under the lock, so its first mark_running() or stopping() waits until
      // thread_ is set.
      thread_ = std::thread([run = std::move(run), completion = std::move(completion)]() mutable {
        run(std::move(completion));
      });
      return;
    }
  }
  completion(std::unexpected(screen_stream_failed()));
}

void StreamLifecycle::stop(recording::StreamCompletion completion) {
  bool accepted = false;
  {
    std::lock_guard lock(mutex_);
    if ((phase_ == Phase::starting || phase_ == Phase::running) && !stop_completion_) {
      phase_ = Phase::stopping;
      stop_completion_ = std::move(completion);
      accepted = true;
    }
  }
  if (accepted) return wake_();
  completion(std::unexpected(screen_stream_failed()));
}

void StreamLifecycle::mark_running() {
  std::lock_guard lock(mutex_);
  // A stop that came before the first frame keeps its phase; going back to running would lose it.
  if (phase_ == Phase::starting) phase_ = Phase::running;
}

bool StreamLifecycle::stopping() const {
  std::lock_guard lock(mutex_);
  return phase_ == Phase::stopping;
}

void StreamLifecycle::finish(std::optional<recording::ScreenStreamStopReason> reason,
                             recording::ScreenStreamDelegate* delegate) {
  recording::StreamCompletion stopped;
  bool tell_delegate = false;
  {
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::stopping) {
      phase_ = Phase::stopped;
      stopped = std::move(stop_completion_);
    } else {
      phase_ = Phase::failed;
      tell_delegate = reason.has_value();
    }
  }
  // Empty when end() asked for the stop, since nobody waits for an answer then.
  if (stopped) stopped({});
  if (tell_delegate && delegate) delegate->stream_did_stop_with_error(*reason);
}

void StreamLifecycle::end() {
  {
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::starting || phase_ == Phase::running) phase_ = Phase::stopping;
  }
  wake_();
  if (!thread_.joinable()) return;
  // The stream's own thread would wait for itself in join().
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
    return;
  }
  thread_.join();
}

}  // namespace velmora::native::linux_platform
