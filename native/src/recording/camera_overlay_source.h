#pragma once
// The recording's camera: keeps only the newest frame, for the segment writer,
// the camera bubble and the health monitor to read under its lock.
//
// created → start() → running → stopped. A runtime failure of the device ends
// the source and calls the failure handler once; stop() never calls it.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "models/capture_model.h"
#include "protocol/native_failure.h"
#include "recording/capture_devices.h"
#include "recording/serial_queue.h"

namespace velmora::native::recording {

class CameraOverlaySource {
 public:
  // `device_id` absent: the default camera. Nothing starts yet.
  CameraOverlaySource(std::shared_ptr<const CameraDevices> devices, std::optional<std::string> device_id,
                      std::function<void()> failure_handler);
  ~CameraOverlaySource();
  CameraOverlaySource(const CameraOverlaySource&) = delete;
  CameraOverlaySource& operator=(const CameraOverlaySource&) = delete;

  // Opens the device and returns once it captures. Blocking.
  protocol::NativeResult<void> start();
  // Returns once a frame has arrived; fails at once on a stopped source and
  // after about 2 s without a frame. Blocking.
  protocol::NativeResult<void> wait_for_first_frame() const;
  // The newest frame's size, each side rounded down to even; none without a
  // frame or with a side below 2 pixels.
  std::optional<models::Size> current_frame_size() const;
  // Ends capture and returns once the device is closed (at once on the queue).
  void stop();
  // Whether the source ended on its own (the device went away), not by stop().
  bool failed_unexpectedly() const;

  struct LatestFrame {
    CameraFramePtr frame;
    std::optional<std::uint64_t> received_at_ns;
  };
  LatestFrame latest_frame() const;
  void receive_frame(CameraFramePtr frame);

 private:
  void terminate(bool failed);

  const std::shared_ptr<const CameraDevices> devices_;
  const std::optional<std::string> device_id_;
  const std::function<void()> failure_handler_;

  mutable std::mutex lock_;  // guards stopped_, failed_unexpectedly_, latest_
  bool stopped_ = false;
  bool failed_unexpectedly_ = false;
  LatestFrame latest_;

  std::unique_ptr<OpenCapture> capture_;  // only on queue_
  // Last member: destroyed first, so its remaining tasks still find the rest.
  SerialQueue queue_{"com.velmora.camera.frames"};
};

}  // namespace velmora::native::recording
