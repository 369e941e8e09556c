#pragma once
// Measures a short sample of the system audio of a display.

#include <string>

#include "cli/native_failure.h"
#include "core/json.h"

namespace velmora::native::recording {

class RecordingSystemAudioSampler {
 public:
  virtual ~RecordingSystemAudioSampler() = default;
  // The RecordingAudioLevel {rms, peak, sampleCount}.
  virtual cli::NativeResult<core::json::Json> sample(const std::string& display_id) const = 0;
};

class UnavailableRecordingSystemAudioSampler final : public RecordingSystemAudioSampler {
 public:
  cli::NativeResult<core::json::Json> sample(const std::string&) const override {
    return cli::unavailable<core::json::Json>();
  }
};

}  // namespace velmora::native::recording
