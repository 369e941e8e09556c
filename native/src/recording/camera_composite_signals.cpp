/*
 * Latches a start flag and a first failure under one mutex. Neither is ever reset, and the setters
 * wake the waiters after releasing the lock.
 */
#include "recording/camera_composite_signals.h"

#include "recording/recording_errors.h"

namespace velmora::native::recording {

void CameraCompositeSignals::did_start() {
  {
    std::lock_guard lock(mutex_);
    if (started_) return;
    started_ = true;
  }
  changed_.notify_all();
}

void CameraCompositeSignals::did_fail(const protocol::NativeServiceError& error) {
  {
    std::lock_guard lock(mutex_);
    if (failure_) return;
    failure_ = error;
  }
  changed_.notify_all();
}

protocol::NativeResult<void> CameraCompositeSignals::wait_until_started(std::chrono::nanoseconds timeout) {
  std::unique_lock lock(mutex_);
  const bool settled = changed_.wait_for(lock, timeout, [this] { return failure_.has_value() || started_; });
  // Stored, not just returned, so a did_fail arriving later finds failure_ set and cannot replace
  // the stall.
  if (!settled) failure_ = screen_stalled();
  if (failure_) return std::unexpected(protocol::NativeFailure{*failure_});
  return {};
}

}  // namespace velmora::native::recording
