#pragma once
// When a segment's first screen frame is written, or why the segment failed.
// Both may happen; the failure is always checked first, and only the first
// failure counts.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "protocol/native_failure.h"

namespace velmora::native::recording {

class CameraCompositeSignals {
 public:
  void did_start();
  void did_fail(const protocol::NativeServiceError& error);
  // Blocks until started or failed. When `timeout` passes first, the signals
  // fail with the stalled-screen error: the writer itself goes on, and a frame
  // written later still starts it, but every later wait reports the stall.
  protocol::NativeResult<void> wait_until_started(std::chrono::nanoseconds timeout);

 private:
  std::mutex mutex_;  // guards started_, failure_
  std::condition_variable changed_;
  bool started_ = false;
  std::optional<protocol::NativeServiceError> failure_;
};

}  // namespace velmora::native::recording
