#pragma once
// The level of one short system-audio sampling: sums every sample of every
// buffer, all channels together, in linear full-scale units.

#include <cstdint>
#include <mutex>

#include "core/json.h"
#include "recording/capture_devices.h"

namespace velmora::native::recording {

struct RecordingAudioLevel {
  double rms = 0;
  double peak = 0;
  std::int64_t sample_count = 0;

  core::json::Json to_json() const;
};

class SystemAudioLevelCollector {
 public:
  // Called on the capture's thread; the arithmetic runs outside the lock, so a
  // reader sees each buffer wholly counted or not at all.
  void add(const AudioBuffer& buffer);
  RecordingAudioLevel level() const;

 private:
  mutable std::mutex lock_;  // guards square_sum_, peak_, sample_count_
  double square_sum_ = 0;
  double peak_ = 0;
  std::int64_t sample_count_ = 0;
};

}  // namespace velmora::native::recording
