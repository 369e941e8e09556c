#pragma once
// The microphones and cameras a recording can use.

#include <string>
#include <vector>

#include "core/json.h"
#include "protocol/native_failure.h"

namespace velmora::native::recording {

enum class CaptureMediaType { audio, video };

struct RecordingInputDevice {
  std::string id;
  std::string name;
  bool is_default = false;

  core::json::Json to_json() const {
    core::json::Json j = core::json::Json::object();
    j["id"] = id;
    j["name"] = name;
    j["isDefault"] = is_default;
    return j;
  }
};

class RecordingInputDeviceService {
 public:
  virtual ~RecordingInputDeviceService() = default;
  // The devices of one type, sorted by name.
  virtual protocol::NativeResult<std::vector<RecordingInputDevice>> devices(CaptureMediaType type) const = 0;
};

}  // namespace velmora::native::recording
