#pragma once
// A camera for tests on machines without one: colour bars, a moving box and a
// frame counter at 1280x720, 30 frames per second, listed as "test:pattern"
// beside the real cameras. Only the test build of the helper and the unit tests
// link it; it draws every frame itself and reads nothing.

#include <memory>

#include "recording/capture_devices.h"

namespace velmora::native::testcam {

inline constexpr const char* kPatternCameraId = "test:pattern";

class PatternCameras final : public recording::CameraDevices {
 public:
  explicit PatternCameras(std::shared_ptr<const recording::CameraDevices> real) : real_(std::move(real)) {}
  // The real cameras, then the pattern, which is the default only when no real
  // camera is.
  std::vector<recording::CaptureDeviceEntry> list() const override;
  recording::OpenResult open(const std::optional<std::string>& id,
                             recording::CaptureCallbacks<recording::CameraFramePtr> callbacks) const override;

 private:
  std::shared_ptr<const recording::CameraDevices> real_;
};

// Frame `index` of the pattern.
recording::CameraFramePtr pattern_frame(std::int64_t index, std::uint64_t host_time_ns);

}  // namespace velmora::native::testcam
