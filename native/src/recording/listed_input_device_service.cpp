/*
 * Fetches the microphones or cameras anew on each call, sorts them and moves them into the
 * service's result type. Any type other than audio is answered with the cameras.
 */
#include "recording/listed_input_device_service.h"

#include "recording/device_name_order.h"

namespace velmora::native::recording {

protocol::NativeResult<std::vector<RecordingInputDevice>> ListedInputDeviceService::devices(CaptureMediaType type) const {
  std::vector<CaptureDeviceEntry> entries = type == CaptureMediaType::audio ? audio_->microphones() : cameras_->list();
  sort_devices(entries);
  std::vector<RecordingInputDevice> devices;
  devices.reserve(entries.size());
  for (auto& e : entries) devices.push_back({std::move(e.id), std::move(e.name), e.is_default});
  return devices;
}

}  // namespace velmora::native::recording
