#pragma once
// RecordingInputDeviceService over the platform's device lists, sorted for the
// preflight. No permission is asked: the lists show what the platform reports.

#include <memory>

#include "recording/capture_devices.h"
#include "recording/recording_input_device_service.h"

namespace velmora::native::recording {

class ListedInputDeviceService final : public RecordingInputDeviceService {
 public:
  ListedInputDeviceService(std::shared_ptr<const AudioSources> audio, std::shared_ptr<const CameraDevices> cameras)
      : audio_(std::move(audio)), cameras_(std::move(cameras)) {}
  protocol::NativeResult<std::vector<RecordingInputDevice>> devices(CaptureMediaType type) const override;

 private:
  std::shared_ptr<const AudioSources> audio_;
  std::shared_ptr<const CameraDevices> cameras_;
};

}  // namespace velmora::native::recording
