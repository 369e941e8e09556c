/*
 * Feeds microphone buffers through a serial queue: the capture's callback posts each buffer there,
 * where it marks the first arrival and goes to the current handler. The stopped flag turns true
 * once and is never cleared, so a source that has ended cannot be started again. Stopping and
 * losing the device share one path, and the capture is opened and released only on the queue.
 */
#include "recording/microphone_capture_source.h"

#include "recording/first_data_wait.h"
#include "recording/recording_errors.h"

namespace velmora::native::recording {

MicrophoneCaptureSource::MicrophoneCaptureSource(std::shared_ptr<const AudioSources> sources,
                                                 std::optional<std::string> device_id,
                                                 std::function<void()> failure_handler)
    : sources_(std::move(sources)), device_id_(std::move(device_id)), failure_handler_(std::move(failure_handler)) {}

MicrophoneCaptureSource::~MicrophoneCaptureSource() { stop(); }

protocol::NativeResult<void> MicrophoneCaptureSource::start() {
  std::optional<DeviceOpenFailure> failure;
  // Opening on the queue puts the reset posted by a concurrent stop or loss behind the assignment
  // of capture_, so a capture that opens late is still released.
  queue_.sync([&] {
    if (std::lock_guard lock(lock_); stopped_) {
      failure = DeviceOpenFailure::unavailable;
      return;
    }
    CaptureCallbacks<AudioBufferPtr> callbacks{
        .deliver = [this](AudioBufferPtr buffer) { queue_.post([this, buffer] { receive_sample(buffer); }); },
        .lost = [this] { terminate(true); },
    };
    auto opened = sources_->open_microphone(device_id_, std::move(callbacks));
    if (!opened) {
      failure = opened.error();
      return;
    }
    capture_ = std::move(*opened);
  });
  if (failure) {
    return std::unexpected(protocol::NativeFailure{*failure == DeviceOpenFailure::denied ? microphone_denied()
                                                                                    : microphone_unavailable()});
  }
  bool running;
  {
    std::lock_guard lock(lock_);
    running = !stopped_;
  }
  if (!running) {
    stop();
    return std::unexpected(protocol::NativeFailure{microphone_unavailable()});
  }
  return {};
}

protocol::NativeResult<void> MicrophoneCaptureSource::wait_for_first_sample() const {
  const bool arrived = wait_for_first_data([this] {
    std::lock_guard lock(lock_);
    // Tested before stopped_, so a source that delivered once and then ended still counts as
    // arrived.
    if (received_first_sample_) return FirstData::arrived;
    return stopped_ ? FirstData::stopped : FirstData::pending;
  });
  if (!arrived) return std::unexpected(protocol::NativeFailure{microphone_unavailable()});
  return {};
}

bool MicrophoneCaptureSource::set_sample_handler(SampleHandler handler) {
  std::lock_guard lock(lock_);
  if (stopped_) return false;
  sample_handler_ = std::move(handler);
  return true;
}

void MicrophoneCaptureSource::clear_sample_handler() {
  SampleHandler released;
  {
    std::lock_guard lock(lock_);
    released = std::move(sample_handler_);
    sample_handler_ = nullptr;
  }
  // Inside the handler the wait is skipped: the queue would be waiting for its own running task.
  if (!queue_.is_current()) queue_.sync([] {});
}

void MicrophoneCaptureSource::receive_sample(const AudioBufferPtr& buffer) {
  if (!buffer || buffer->frame_count() <= 0) return;
  SampleHandler handler;
  {
    std::lock_guard lock(lock_);
    if (stopped_) return;
    received_first_sample_ = true;
    // The copy is called outside the lock, so a handler may clear itself or stop the source
    // without locking the mutex twice.
    handler = sample_handler_;
  }
  if (handler) handler(buffer);
}

void MicrophoneCaptureSource::stop() {
  terminate(false);
  if (!queue_.is_current()) queue_.sync([] {});
}

void MicrophoneCaptureSource::terminate(bool failed) {
  SampleHandler released;
  {
    std::lock_guard lock(lock_);
    // The first caller decides the outcome: a loss reported after stop() neither sets the failure
    // flag nor calls the failure handler.
    if (stopped_) return;
    stopped_ = true;
    failed_unexpectedly_ = failed;
    released = std::move(sample_handler_);
    sample_handler_ = nullptr;
  }
  queue_.post([this] { capture_.reset(); });
  if (failed && failure_handler_) failure_handler_();
}

bool MicrophoneCaptureSource::failed_unexpectedly() const {
  std::lock_guard lock(lock_);
  return failed_unexpectedly_;
}

}  // namespace velmora::native::recording
