/*
 * Gathers a sum of squares, a peak and a sample count over many buffers; the root is taken only
 * when level() is asked. Long buffers therefore weigh more than short ones, as averaging
 * per-buffer levels would not ensure.
 */
#include "recording/system_audio_level_collector.h"

#include <cmath>

namespace velmora::native::recording {

core::json::Json RecordingAudioLevel::to_json() const {
  core::json::Json j = core::json::Json::object();
  j["rms"] = rms;
  j["peak"] = peak;
  j["sampleCount"] = sample_count;
  return j;
}

void SystemAudioLevelCollector::add(const AudioBuffer& buffer) {
  if (buffer.channels <= 0 || buffer.frame_count() <= 0) return;
  // Counts samples, not frames: 480 frames in 2 channels are 960. buffer.samples must hold at
  // least that many.
  const std::size_t used = static_cast<std::size_t>(buffer.frame_count()) * buffer.channels;
  double sum = 0;
  double peak = 0;
  for (std::size_t i = 0; i < used; ++i) {
    const double sample = buffer.samples[i];
    sum += sample * sample;
    if (std::fabs(sample) >= peak) peak = std::fabs(sample);
  }
  std::lock_guard lock(lock_);
  square_sum_ += sum;
  if (!(peak_ > peak)) peak_ = peak;
  sample_count_ += static_cast<std::int64_t>(used);
}

// Samples 0.6 and -0.8 sum to 1.0 squared, giving rms 0.707 and peak 0.8. Without samples the rms
// is 0 instead of a division by zero.
RecordingAudioLevel SystemAudioLevelCollector::level() const {
  std::lock_guard lock(lock_);
  return RecordingAudioLevel{
      .rms = sample_count_ > 0 ? std::sqrt(square_sum_ / static_cast<double>(sample_count_)) : 0.0,
      .peak = peak_,
      .sample_count = sample_count_,
  };
}

}  // namespace velmora::native::recording
