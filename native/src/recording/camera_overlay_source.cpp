/*
 * Runs one camera capture and hands out its newest frame. The device's callbacks post each frame
 * to queue_, where receive_frame() stores it under lock_ for readers on other threads. The capture
 * is opened and released on queue_, while stopped_ is set once and turns away both late frames and
 * a later start(). A call to stop() and a lost device both end in terminate().
 */
#include "recording/camera_overlay_source.h"

#include "recording/first_data_wait.h"
#include "recording/recording_clocks.h"
#include "recording/recording_errors.h"

namespace velmora::native::recording {
namespace {

protocol::NativeFailure open_error(DeviceOpenFailure failure) {
  return failure == DeviceOpenFailure::denied ? camera_denied() : camera_unavailable();
}

}  // namespace

CameraOverlaySource::CameraOverlaySource(std::shared_ptr<const CameraDevices> devices,
                                         std::optional<std::string> device_id, std::function<void()> failure_handler)
    : devices_(std::move(devices)), device_id_(std::move(device_id)), failure_handler_(std::move(failure_handler)) {}

CameraOverlaySource::~CameraOverlaySource() { stop(); }

protocol::NativeResult<void> CameraOverlaySource::start() {
  std::optional<DeviceOpenFailure> failure;
  // Opening on the queue keeps the order: a release posted by a loss during open() runs after
  // capture_ has been assigned.
  queue_.sync([&] {
    if (std::lock_guard lock(lock_); stopped_) {
      failure = DeviceOpenFailure::unavailable;
      return;
    }
    CaptureCallbacks<CameraFramePtr> callbacks{
        .deliver = [this](CameraFramePtr frame) { queue_.post([this, frame] { receive_frame(frame); }); },
        .lost = [this] { terminate(true); },
    };
    auto opened = devices_->open(device_id_, std::move(callbacks));
    if (!opened) {
      failure = opened.error();
      return;
    }
    capture_ = std::move(*opened);
  });
  if (failure) return std::unexpected(open_error(*failure));
  bool running;
  {
    std::lock_guard lock(lock_);
    running = !stopped_;
  }
  if (!running) {
    stop();
    return std::unexpected(protocol::NativeFailure{camera_unavailable()});
  }
  return {};
}

protocol::NativeResult<void> CameraOverlaySource::wait_for_first_frame() const {
  const bool arrived = wait_for_first_data([this] {
    std::lock_guard lock(lock_);
    if (latest_.frame) return FirstData::arrived;
    return stopped_ ? FirstData::stopped : FirstData::pending;
  });
  if (!arrived) return std::unexpected(protocol::NativeFailure{camera_unavailable()});
  return {};
}

std::optional<models::Size> CameraOverlaySource::current_frame_size() const {
  std::lock_guard lock(lock_);
  if (!latest_.frame || latest_.frame->width < 2 || latest_.frame->height < 2) return std::nullopt;
  // Clearing the lowest bit turns 641 x 481 into 640 x 480.
  return models::Size{latest_.frame->width & ~1, latest_.frame->height & ~1};
}

CameraOverlaySource::LatestFrame CameraOverlaySource::latest_frame() const {
  std::lock_guard lock(lock_);
  return latest_;
}

void CameraOverlaySource::receive_frame(CameraFramePtr frame) {
  if (!frame) return;
  std::lock_guard lock(lock_);
  // A frame queued before the stop can run after it and would refill the cleared latest_.
  if (stopped_) return;
  latest_.frame = std::move(frame);
  latest_.received_at_ns = RecordingHostClock::now_nanoseconds();
}

void CameraOverlaySource::stop() {
  terminate(false);
  // The empty task returns after the release posted just before it. On the queue itself this would
  // wait for itself.
  if (!queue_.is_current()) queue_.sync([] {});
}

void CameraOverlaySource::terminate(bool failed) {
  {
    std::lock_guard lock(lock_);
    // The first call decides, so a loss after stop() never reaches the handler.
    if (stopped_) return;
    stopped_ = true;
    failed_unexpectedly_ = failed;
    latest_ = {};
  }
  // Posted because `lost` runs inside a capture callback, where the capture must not be destroyed.
  queue_.post([this] { capture_.reset(); });
  if (failed && failure_handler_) failure_handler_();
}

bool CameraOverlaySource::failed_unexpectedly() const {
  std::lock_guard lock(lock_);
  return failed_unexpectedly_;
}

}  // namespace velmora::native::recording
