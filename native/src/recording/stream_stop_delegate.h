#pragma once
// The session's one way to stop waiting for control lines. Every failure
// callback of the session's sources, writers, bubble and health monitor ends
// here, on whatever thread noticed the failure, and so does the screen stream
// when it stops on its own. Closing fd 0 would not wake a poll already under
// way, so stop_reading() signals an eventfd that the control reader polls
// beside it.

#include <mutex>
#include <optional>

#include "core/unique_fd.h"
#include "protocol/native_failure.h"
#include "recording/recording_screen_stream.h"

namespace velmora::native::recording {

class RecordingStreamStopDelegate final : public ScreenStreamDelegate {
 public:
  static protocol::NativeResult<std::shared_ptr<RecordingStreamStopDelegate>> create();

  // Records that the stream stopped with an error, then stops the reading.
  void stream_did_stop_with_error(ScreenStreamStopReason reason) override;
  // Safe from any thread, any number of times; never fails.
  void stop_reading();
  // The descriptor that becomes readable once stop_reading() was called.
  int wake_fd() const { return wake_.get(); }

  bool stopped_with_error() const;
  // Why the stream stopped; none while it has not stopped on its own.
  std::optional<ScreenStreamStopReason> stop_reason() const;

 private:
  explicit RecordingStreamStopDelegate(core::UniqueFd wake) : wake_(std::move(wake)) {}

  const core::UniqueFd wake_;
  mutable std::mutex lock_;  // guards stop_reason_
  std::optional<ScreenStreamStopReason> stop_reason_;
};

}  // namespace velmora::native::recording
