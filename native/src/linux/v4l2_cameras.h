#pragma once
// CameraDevices on V4L2. A camera is a node with video capture capability; its
// id is its /dev/v4l/by-id/ link when udev made one (stable across replugging),
// else /dev/videoN. The default camera is the capture node with the lowest N.
//
// Capture uses libv4l2, which converts whatever the camera sends (YUYV, MJPEG,
// ...) to RGB24, at the largest 16:9 size up to 1280x720; libswscale makes the
// BGRA frames. ENODEV or POLLERR while streaming is an unplugged camera.

#include <string>

#include "recording/capture_devices.h"

namespace velmora::native::linux_platform {

class V4l2Cameras final : public recording::CameraDevices {
 public:
  explicit V4l2Cameras(std::string device_folder = "/dev") : device_folder_(std::move(device_folder)) {}
  std::vector<recording::CaptureDeviceEntry> list() const override;
  recording::OpenResult open(const std::optional<std::string>& id,
                             recording::CaptureCallbacks<recording::CameraFramePtr> callbacks) const override;

 private:
  std::string device_folder_;
};

}  // namespace velmora::native::linux_platform
