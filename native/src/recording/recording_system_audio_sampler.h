#pragma once
// Measures a short sample of the system audio of a display.

#include <string>

#include "core/json.h"
#include "protocol/native_failure.h"

namespace velmora::native::recording {

class RecordingSystemAudioSampler {
 public:
  virtual ~RecordingSystemAudioSampler() = default;
  // The RecordingAudioLevel {rms, peak, sampleCount}.
  virtual protocol::NativeResult<core::json::Json> sample(const std::string& display_id) const = 0;
};

}  // namespace velmora::native::recording
